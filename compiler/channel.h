// Channel compilation: one formula into one program, and all four formulas of a parameter block
// into the programs of a filter state.
#pragma once

#include <cstdint>

#include "compiler/program.h"
#include "ops/templates.h"

struct FilterState;
struct ParamBlock;

// Compiles text[start..end) into program. On return start/end hold the error span, capacity the
// bytes written. Returns 1 when compilation failed, 0 when it succeeded.
int32_t compileChannel(const char* text, int32_t* start, int32_t* end, uint8_t* program,
                       int32_t* capacity);

// Compiles the four formulas, fills the compile status; clears needsCompile, sets previewDirty.
void compileAll(FilterState* state, const ParamBlock* params);

// Does the program begin with the first six bytes of `prolog`?
inline bool hasValidProgramMarker(const ChannelProgram& program) {
    const uint8_t* prolog = templateOf(Op::Prolog);
    for (int i = 0; i < kMarkerLength; ++i) {
        if (program.code[i] != prolog[i]) return false;
    }
    return true;
}
