// Placeholder until the stack machine and the pixel walk land: nothing is rendered.
#include "engine/render.h"

int32_t callProgram(const ChannelProgram*, FilterState*) {
    return 0;
}

void prepareFrame(HostVideoRecord*, FilterState*, const ParamBlock*) {}

bool renderFrame(HostVideoRecord*, FilterState*, const ParamBlock*) {
    return true;
}
