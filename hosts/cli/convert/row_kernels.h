// The inner loops of the conversions, one row at a time: plain loops the compiler vectorises,
// built for AVX2 and for the baseline processor, the better one chosen when the program loads,
// and for the busiest of them wide forms written for AVX2 (row_kernels_avx2.h). Each
// reproduces one step of FFmpeg's scaler with its rounding; the comments name the step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/cli/convert/colour_factors.h"

namespace rows {

// Whether the wide forms run, where the processor has AVX2 (they do unless switched off); the
// previous setting. Tests switch them off to check the plain loops.
bool setWideKernels(bool on);

// Filtering across, for `count` repeats of a pattern of one or two output samples: phase q of
// repeat k reads taps[q] input samples from in[q] + k * advance on. The sums are shifted down
// by `shift` and held to 15 bits, as the scaler's horizontal pass does, into out[k * period +
// q]; `sums` has room for count * period.
template <typename Sample>
struct Pattern {
    int period = 1;
    int advance = 1;
    const Sample* in[2] = {};
    const int16_t* weights[2] = {};
    int taps[2] = {};
};
void filterPatternFromBytes(const Pattern<uint8_t>& pattern, int count, int shift, int32_t* sums,
                            int16_t* out);
void filterPatternFromWords(const Pattern<int16_t>& pattern, int count, int shift, int32_t* sums,
                            int16_t* out);

// sums[i] = start + the weighted sum of rows[k][i] over the `taps` rows: the vertical pass.
void sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count, int32_t start,
             int32_t* sums);

// NV12's interleaved chroma into two rows.
void splitPairs(const uint8_t* pairs, int count, uint8_t* first, uint8_t* second);

// YUV into BGRA (opaque): luma from 8-bit samples, chroma from the sums of the vertical pass
// (centred on 0, 19 fraction bits).
void yuvToBgra(const uint8_t* luma, const int32_t* u, const int32_t* v, int count,
               const YuvToRgbFactors& f, uint8_t* bgra);

// BGRA into what the scaler's vertical pass reads of luma and alpha (read into 15 bits,
// doubled by its unscaled horizontal pass, luma stretched to full range where asked), and its
// 15-bit chroma of every pixel before its horizontal pass. `alpha` may be null.
void readBgra(const uint8_t* bgra, int count, const RgbToYuvFactors& f, bool fullRange,
              int16_t* luma, int16_t* u, int16_t* v, int16_t* alpha);

// Chroma from limited to full range, on the 15-bit values of the horizontal pass, in place.
void stretchChroma(int16_t* values, int count);

// 15-bit values stored as 8-bit or 10-bit samples.
void storeBytes(const int16_t* values, int count, uint8_t* out);
void storeTenBits(const int16_t* values, int count, uint16_t* out);
// Sums of the vertical pass (with its rounding in them) into 8-bit samples.
void storeSumBytes(const int32_t* sums, int count, uint8_t* out);

}  // namespace rows
