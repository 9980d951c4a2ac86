// The translator from decoded channel programs to x86 machine code, writing into a plain
// buffer; native_code.cpp maps the result executable and caches it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/filter_state.h"
#include "ops/machine.h"

// The state's values that stay fixed while translated code runs, taken in as constants. Every
// one of them is part of the cache key, so a change gives new code.
struct FoldedValues {
    int32_t left, right, top, bottom;
    int32_t channelMin, channelMax;
    int32_t frameMin, frameMax;
    int32_t channel;  // the program form's channel; the row form sets its own
    int32_t ctl[8];
    int32_t diagonal;  // `M`, from the bounds and the state's vector table
};

FoldedValues foldedValuesOf(const FilterState& state);

// Does this build translate for the processor it runs on?
bool translatorSupported();

// Row code (NativeRowFunction) for programs[3] alone when single, else for all four. Returns the
// bytes written at buffer, or 0 when the code does not fit or cannot be made.
size_t translateRow(const DecodedProgram (&programs)[4], bool single, const FoldedValues& folded,
                    uint8_t* buffer, size_t capacity);

// Code for one program (NativeProgramFunction), likewise.
size_t translateProgram(const DecodedProgram& program, const FoldedValues& folded, uint8_t* buffer,
                        size_t capacity);
