// AVX2 forms of the row kernels whose plain loops the compiler vectorises poorly: they pair
// 16-bit samples with 16-bit weights (vpmaddwd) where the plain loops widen every sample. Each
// does the leading part of a row it can take in whole steps and returns how many samples that
// was, 0 for a shape it does not take; the plain loop does the rest. Only for row_kernels.cpp,
// which calls them only where the processor has AVX2 (this file's code is built for it).
#pragma once

#include <cstdint>

#include "hosts/cli/convert/colour_factors.h"

namespace rows::avx2 {

// As rows::sumRows, for an even number of rows.
int sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count, int32_t start,
            int32_t* sums);

// One phase of a pattern across: sums[k] for in[2k] on with an even number of taps.
int sumHalving(const int16_t* in, const int16_t* weights, int taps, int count, int32_t* sums);

// Both phases of a doubling pattern of four taps each, into 15-bit samples out[2k + q].
int doubleFourTaps(const uint8_t* in0, const uint8_t* in1, const int16_t* weights0,
                   const int16_t* weights1, int count, int shift, int16_t* out);

// As rows::readBgra.
int readBgra(const uint8_t* bgra, int count, const RgbToYuvFactors& f, bool fullRange,
             int16_t* luma, int16_t* u, int16_t* v, int16_t* alpha);

}  // namespace rows::avx2
