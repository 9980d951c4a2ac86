// Channel compilation: one formula into one program with its error span, and all four
// formulas of a parameter block into the programs and compile status of a filter state.
#pragma once

#include <cstdint>

#include "base/program.h"
#include "compiler/compile_reason.h"

struct FilterState;
struct ParamBlock;

// Compiles text[start..end) into program. On return start/end hold the error span (counted from
// the entry value of start), capacity the bytes written, and reason (when given) why it failed.
// Returns 1 when compilation failed, 0 when it succeeded.
int32_t compileChannel(const char* text, int32_t* start, int32_t* end, uint8_t* program,
                       int32_t* capacity, CompileReason* reason = nullptr);

// Compiles the four formulas, fills the compile status and, when given, reasons[4]; clears
// needsCompile, sets previewDirty.
void compileAll(FilterState* state, const ParamBlock* params, CompileReason* reasons = nullptr);

// A short lower-case English phrase for a reason ("unknown name", ...).
const char* compileReasonText(CompileReason reason);
