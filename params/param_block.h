// The embedded parameter block: the defaults the module carries as its PARM resource, and loading
// a new filter state's parameters from that resource. The record itself is in base/param_block.h.
#pragma once

#include <cstdint>

#include "base/param_block.h"

// The block the module carries as its PARM resource. `standalone` is 0 in the delivered module,
// so it opens the editor; the builder writes 1 into every module it makes.
ParamBlock makeDefaultParams();

// The embedded defaults as the PARM resource's bytes (little-endian, in the layout of the record).
void writeDefaultParamBytes(uint8_t (&out)[kParamBlockSize]);

// Loads the block from the running module's PARM 16000 resource: zero-fill, then the first
// min(resource size, 8300) bytes. No resource leaves it all zero.
void loadParamsFromModule(ParamBlock* params);
