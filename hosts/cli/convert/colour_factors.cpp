/*
 * Turns a four-entry colour matrix into integer factors for both directions between YUV and RGB.
 * Towards RGB the entries are scaled for the source's range and rounded to 16 bits; towards YUV
 * the default matrix gets fixed decimal weights and any other is inverted in fixed point.
 */
#include "hosts/cli/convert/colour_factors.h"

#include <algorithm>

namespace {

// A 16-bit factor from 16 more fraction bits, rounded and held to 16 bits.
int32_t toSixteenBits(int64_t value) {
    // Adding half before the shift rounds to nearest: 76309 << 13 is 9538.625 after dividing by
    // 65536, and gives 9539.
    const auto rounded = static_cast<int32_t>((value + (1 << 15)) >> 16);
    if (rounded < -0x7FFF) return -0x8000;
    return std::min(rounded, 0x7FFF);
}

int64_t roundedDivide(int64_t a, int64_t b) {
    // Halves go away from zero, 7 / 2 to 4 and -7 / 2 to -4, provided b is positive.
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

int32_t rounded(double value) {
    // Rounds correctly for non-negative values, so callers negate the result, not the argument:
    // 2331.54 becomes 2332 and then -2332, where -2331.54 would give -2331.
    return static_cast<int32_t>(value + 0.5);
}

}  // namespace

YuvToRgbFactors yuvToRgbFactors(const int table[4], bool fullRange) {
    int64_t crv = table[0];
    int64_t cbu = table[1];
    int64_t cgu = -table[2];
    int64_t cgv = -table[3];
    int64_t cy = 1 << 16;
    int64_t oy = 0;
    if (!fullRange) {
        // Luma from 16..235 to the whole range.
        cy = cy * 255 / 219;
        oy = 16 << 16;
    } else {
        // Chroma of a full-range source spans 255 where the matrix expects 224.
        crv = crv * 224 / 255;
        cbu = cbu * 224 / 255;
        cgu = cgu * 224 / 255;
        cgv = cgv * 224 / 255;
    }
    YuvToRgbFactors f;
    f.yScale = toSixteenBits(cy * (1 << 13));
    f.yOffset = toSixteenBits(oy * (1 << 9));
    f.vToR = toSixteenBits(crv * (1 << 13));
    f.vToG = toSixteenBits(cgv * (1 << 13));
    f.uToG = toSixteenBits(cgu * (1 << 13));
    f.uToB = toSixteenBits(cbu * (1 << 13));
    return f;
}

RgbToYuvFactors rgbToYuvFactors(const int table[4], const int defaultTable[4]) {
    RgbToYuvFactors f;
    if (std::equal(table, table + 4, defaultTable)) {
        constexpr double kShift = 1 << 15;
        f.by = rounded(0.114 * 219 / 255 * kShift);
        f.bv = -rounded(0.081 * 224 / 255 * kShift);
        f.bu = rounded(0.500 * 224 / 255 * kShift);
        f.gy = rounded(0.587 * 219 / 255 * kShift);
        f.gv = -rounded(0.419 * 224 / 255 * kShift);
        f.gu = -rounded(0.331 * 224 / 255 * kShift);
        f.ry = rounded(0.299 * 219 / 255 * kShift);
        f.rv = rounded(0.500 * 224 / 255 * kShift);
        f.ru = -rounded(0.169 * 224 / 255 * kShift);
        return f;
    }
    // The matrix inverted: weights of red (V) and blue (W) in luma, green's (Z) the rest.
    constexpr int64_t kOne = 1 << 16;
    constexpr int64_t kShift = 1 << 15;
    const int64_t vr = table[0];
    const int64_t ub = table[1];
    const int64_t ug = -table[2];
    const int64_t vg = -table[3];
    const int64_t cy = kOne * 255 / 219;
    // Green is Y + ug*U + vg*V. Putting in U = (B - Y) / ub and V = (R - Y) / vr gives Y = (G -
    // w*B - v*R) / z, hence the minus signs in luma's factors. Both ub and vr must be non-zero.
    const int64_t w = roundedDivide(kOne * kOne * ug, ub);
    const int64_t v = roundedDivide(kOne * kOne * vg, vr);
    const int64_t z = kOne * kOne - w - v;
    // Luma is scaled for 16..235 here whatever the output range, which this function is not told.
    const int64_t scaleY = roundedDivide(cy * z, kOne);
    const int64_t scaleU = roundedDivide(ub * z, kOne);
    const int64_t scaleV = roundedDivide(vr * z, kOne);
    f.ry = static_cast<int32_t>(-roundedDivide(kShift * v, scaleY));
    f.gy = static_cast<int32_t>(roundedDivide(kShift * kOne * kOne, scaleY));
    f.by = static_cast<int32_t>(-roundedDivide(kShift * w, scaleY));
    // From U = (B - Y) / ub, over the common divisor ub*z: red gets v, green -1 and blue z + w. V
    // follows in the same way with red and blue exchanged.
    f.ru = static_cast<int32_t>(roundedDivide(kShift * v, scaleU));
    f.gu = static_cast<int32_t>(-roundedDivide(kShift * kOne * kOne, scaleU));
    f.bu = static_cast<int32_t>(roundedDivide(kShift * (z + w), scaleU));
    f.rv = static_cast<int32_t>(roundedDivide(kShift * (v + z), scaleV));
    f.gv = static_cast<int32_t>(-roundedDivide(kShift * kOne * kOne, scaleV));
    f.bv = static_cast<int32_t>(roundedDivide(kShift * w, scaleV));
    return f;
}
