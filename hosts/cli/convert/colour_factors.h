// The integer matrices of FFmpeg's scaler for one conversion, derived from a matrix's four
// coefficients (sws_getCoefficients) as it derives them: YUV into RGB for a source of either
// range, and RGB into limited-range YUV (a full-range output is stretched afterwards).
#pragma once

#include <cstdint>

struct YuvToRgbFactors {
    int32_t yOffset = 0;  // luma at black, 9 fraction bits
    int32_t yScale = 0;   // 13 fraction bits, as the colour ones
    int32_t vToR = 0;
    int32_t vToG = 0;
    int32_t uToG = 0;
    int32_t uToB = 0;
};

// `table` is {Cr to R, Cb to B, -(Cb to G), -(Cr to G)}, 16 fraction bits.
YuvToRgbFactors yuvToRgbFactors(const int table[4], bool fullRange);

// 15 fraction bits, for 8-bit R, G and B.
struct RgbToYuvFactors {
    int32_t ry = 0, gy = 0, by = 0;
    int32_t ru = 0, gu = 0, bu = 0;
    int32_t rv = 0, gv = 0, bv = 0;
};

// `table` as above, of the output's matrix; `defaultTable` is the scaler's default (BT.601),
// for which it keeps rounded textbook values instead.
RgbToYuvFactors rgbToYuvFactors(const int table[4], const int defaultTable[4]);
