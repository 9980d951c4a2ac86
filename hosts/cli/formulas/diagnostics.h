// What the module's compiler says about the four formulas, and two ways to show it: compiler-
// style lines with a caret under the error span, or JSON for editors and scripts.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/common/module_loader.h"
#include "params/param_block.h"

struct ChannelCheck {
    int32_t failed = 0;
    int32_t errorStart = 0;  // byte positions in the formula, a line break counting as its bytes
    int32_t errorEnd = 0;
    int32_t codeLength = 0;
    std::string reason;  // the compiler's, empty on success
    bool used = true;    // false for B, G, R in single-expression mode: they never run
};

using FormulaChecks = std::array<ChannelCheck, 4>;

FormulaChecks checkFormulas(const Module& module, const ParamBlock& params);

// The compiler's reason with what a user needs next: the nearest name to an unknown one, the
// arguments a function takes, that numbers have no fractions.
std::string explainReason(const std::string& text, int32_t errorStart, int32_t errorEnd,
                          const std::string& reason);

// "red:LINE:COLUMN: reason" of a failed channel, the first line printDiagnostics gives for it;
// empty for a channel that compiled.
std::string describeFailure(const ParamBlock& params, const FormulaChecks& checks, int channel);

// True when a channel that runs failed.
bool anyUsedChannelFailed(const FormulaChecks& checks);

// For every failed channel that runs: "red:LINE:COLUMN: reason", the line, a caret line.
void printDiagnostics(std::FILE* out, const ParamBlock& params, const FormulaChecks& checks);

// One JSON object: singleExpression and, for each channel, its name, whether it runs, the
// formula, failed, errorStart, errorEnd, codeLength and reason.
void printJson(std::FILE* out, const ParamBlock& params, const FormulaChecks& checks);

extern const char* const kChannelNames[4];  // "blue", "green", "red", "alpha"
