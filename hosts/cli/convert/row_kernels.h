// The inner loops of the conversions, one row at a time: plain loops the compiler vectorises,
// built for AVX2 and for the baseline processor, the better one chosen when the program loads.
// Each reproduces one step of FFmpeg's scaler with its rounding; the comments name the step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/cli/convert/colour_factors.h"

namespace rows {

// Filtering across, for `count` output samples that repeat one pattern of weights: output k
// (from 0) reads `taps` input samples from in[k * advance] on. The sums are shifted down by
// `shift` and held to 15 bits, as the scaler's horizontal pass does.
void filterRunFromBytes(const uint8_t* in, int advance, const int16_t* weights, int taps, int count,
                        int shift, int32_t* sums, int16_t* out, int outStep);
void filterRunFromWords(const int16_t* in, int advance, const int16_t* weights, int taps, int count,
                        int shift, int32_t* sums, int16_t* out, int outStep);

// sums[i] = start + the weighted sum of rows[k][i] over the `taps` rows: the vertical pass.
void sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count, int32_t start,
             int32_t* sums);

// NV12's interleaved chroma into two rows.
void splitPairs(const uint8_t* pairs, int count, uint8_t* first, uint8_t* second);

// YUV into BGRA (opaque): luma from 8-bit samples, chroma from the sums of the vertical pass
// (centred on 0, 19 fraction bits).
void yuvToBgra(const uint8_t* luma, const int32_t* u, const int32_t* v, int count,
               const YuvToRgbFactors& f, uint8_t* bgra);

// BGRA into the scaler's 15-bit luma and chroma of every pixel, and its 14-bit alpha.
void bgraToLuma(const uint8_t* bgra, int count, const RgbToYuvFactors& f, int16_t* y);
void bgraToChroma(const uint8_t* bgra, int count, const RgbToYuvFactors& f, int16_t* u, int16_t* v);
void bgraToAlpha(const uint8_t* bgra, int count, int16_t* a);

// Limited range stretched to full range, on 15-bit values, in place.
void stretchLuma(int16_t* values, int count);
void stretchChroma(int16_t* values, int count);

// 15-bit values doubled (the scaler's unscaled horizontal pass from its 14-bit input), then
// stored as 8-bit or 10-bit samples.
void doubled(const int16_t* in, int count, int16_t* out);
void storeBytes(const int16_t* values, int count, uint8_t* out);
void storeTenBits(const int16_t* values, int count, uint16_t* out);
// Sums of the vertical pass (with its rounding in them) into 8-bit samples.
void storeSumBytes(const int32_t* sums, int count, uint8_t* out);

}  // namespace rows
