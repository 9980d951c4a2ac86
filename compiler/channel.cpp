// Placeholder until the compiler lands: nothing is compiled.
#include "compiler/channel.h"

int32_t compileChannel(const char*, int32_t*, int32_t*, uint8_t*, int32_t* capacity) {
    *capacity = 0;
    return 1;
}

void compileAll(FilterState*, const ParamBlock*) {}
