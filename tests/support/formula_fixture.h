// Formula text written into a parameter block as the editor stores it: the channel's slot
// zero-filled, then the text. A text of the slot's full size leaves no terminating NUL, as a
// block from a file or a module may; a longer one is cut at the slot's end.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/param_block.h"

inline void setFormula(ParamBlock& params, int channel, std::string_view text) {
    char* slot = params.formula[channel];
    std::memset(slot, 0, kFormulaCapacity);
    std::memcpy(slot, text.data(), std::min(text.size(), size_t{kFormulaCapacity}));
}
