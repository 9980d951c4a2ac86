// The translator from decoded channel programs to x86 machine code, writing into a plain
// buffer; native_code.cpp maps the result executable and caches it. Its parts: the row driver
// and the three passes (x86_translator.cpp), the Translator and the terms that the translator
// uses (translator.h), the plan that the passes fill (translation_plan.h), the sharing of values
// (value_sharing.cpp), the emitters (emitters.cpp, binary_operators.cpp), and the register map
// and calling convention of each form (form.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
// A state holding the folded values alone, for running instructions whose operands are known
// while translating.
std::unique_ptr<FilterState> stateOfFoldedValues(const FoldedValues& folded);

// Does this build translate for the processor it runs on?
bool translatorSupported();

// What the optimisations did in the code of one translation.
struct TranslationReport {
    int homesUsed;           // frame homes given to repeated values, row invariants, src addresses
    int homeReads;           // values read from a home instead of being computed again
    int loadsDropped;        // single loads (x, y, source bytes) left out, their value unused
    int valuesHoisted;       // row invariants computed once per row, before the pixel loop
    int instructionsFolded;  // instructions run while translating, all their operands known
    int clampsLeftOut;       // stores of results proven to be bytes, made without a clamp
    bool fourPixelsAtOnce;   // the row code copies or inverts bytes four pixels at a time
};

// Row code (NativeRowFunction) for programs[3] alone when single, else for all four. Returns the
// bytes written at buffer, or 0 when the code does not fit or cannot be made. A report, when
// asked for, is filled in whenever code is made.
size_t translateRow(const DecodedProgram (&programs)[4], bool single, const FoldedValues& folded,
                    uint8_t* buffer, size_t capacity, TranslationReport* report = nullptr);

// Code for one program (NativeProgramFunction), likewise.
size_t translateProgram(const DecodedProgram& program, const FoldedValues& folded, uint8_t* buffer,
                        size_t capacity, TranslationReport* report = nullptr);
