// The rows that stay calls in translated code, each running the interpreter's own function. The
// arguments arrive in formula order in a small array, the last one being the accumulator.
#pragma once

#include <cstdint>

#include "base/filter_state.h"

namespace x86 {

using Helper = int32_t (*)(FilterState* state, const int32_t* a);

namespace helper {
int32_t PolarD(FilterState* state, const int32_t* a);
int32_t FnTan(FilterState* state, const int32_t* a);
int32_t FnMap(FilterState* state, const int32_t* a);
int32_t FnRnd(FilterState* state, const int32_t* a);
int32_t FnC2d(FilterState* state, const int32_t* a);
int32_t FnR2y(FilterState* state, const int32_t* a);
int32_t FnR2x(FilterState* state, const int32_t* a);
int32_t FnVal(FilterState* state, const int32_t* a);
int32_t FnSrc(FilterState* state, const int32_t* a);
int32_t FnRad0(FilterState* state, const int32_t* a);
int32_t FnRad1(FilterState* state, const int32_t* a);
int32_t FnMix(FilterState* state, const int32_t* a);
int32_t FnScl(FilterState* state, const int32_t* a);
int32_t FnCnv(FilterState* state, const int32_t* a);
}  // namespace helper

}  // namespace x86
