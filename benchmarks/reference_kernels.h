// The benchmark's workloads written by hand in C++, as the yardstick for the rendered formulas:
// each kernel computes exactly what its formula set renders (the benchmark checks that).
#pragma once

#include <cstdint>

#include "base/filter_state.h"

// A frame with bounds from 0 and the state prepared for it (tables, random generator).
struct ReferenceFrame {
    const uint8_t* src;
    int32_t srcRowBytes;
    uint8_t* dst;
    int32_t dstRowBytes;
    int32_t width;
    int32_t height;
    FilterState* state;
};

using ReferenceKernel = void (*)(const ReferenceFrame& frame);

void referenceCopy(const ReferenceFrame& f);
void referenceInvert(const ReferenceFrame& f);
void referenceGradient(const ReferenceFrame& f);
void referenceRadialSqr(const ReferenceFrame& f);
void referenceRadialC2m(const ReferenceFrame& f);
void referenceBlur(const ReferenceFrame& f);
void referenceNoise(const ReferenceFrame& f);
void referenceSwirl(const ReferenceFrame& f);
void referenceArithmetic(const ReferenceFrame& f);
