// What the Windows tests read of a module loaded into their own process: its resources through
// the resource services, its entry point, and the parameters inside a filter state it made.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/filter_state.h"
#include "hosts/standin/xfilter_call.h"
#include "tests/support/host_fixture.h"

constexpr WORD kResourceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

// The bytes of a resource in language 1033, through FindResourceEx and LoadResource.
inline bool resourceBytes(HMODULE module, LPCSTR type, LPCSTR name, std::vector<uint8_t>* out) {
    HRSRC found = FindResourceExA(module, type, name, kResourceLanguage);
    if (found == nullptr) return false;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    if (data == nullptr) return false;
    out->assign(data, data + SizeofResource(module, found));
    return true;
}

inline XFilterEntry entryOf(HMODULE module) {
    return reinterpret_cast<XFilterEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, "xFilter")));
}

// The parameters at their place in the state that the module stored in the host's record.
inline ParamBlock* paramsIn(TestHost& host) {
    return reinterpret_cast<ParamBlock*>(static_cast<uint8_t*>(*host.record()->specsHandle) +
                                         kParamsOffset);
}
