// Calling a module's xFilter. The host calls it as a cdecl function; the call checks that the
// module keeps that convention (a callee that removed its own arguments would corrupt the
// host's stack in the real host).
#pragma once

#include <cstdint>

#include "host/host.h"

extern "C" {
using XFilterEntry = int16_t(TINCTOR_CDECL*)(int16_t selector, HostHandle video);
}

struct XFilterCall {
    int16_t result = 0;
    bool cdeclKept = true;  // the arguments were still on the stack after the call
};

XFilterCall callXFilter(XFilterEntry entry, int16_t selector, HostHandle video);
