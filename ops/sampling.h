// Reading the source frame: the channels, luma and colour differences of the current pixel,
// any pixel by coordinates (src) or by direction and distance from the centre (rad), and the
// 3 x 3 convolution (cnv). Every address is taken relative to the map's bounds and clamped into
// them, so no read leaves the source map whatever the arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/filter_state.h"
#include "ops/functions.h"
#include "ops/polar.h"

namespace sampling_detail {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The channel argument is not range-tested by the language; clamping it keeps the read inside
// the pixel instead of reaching into a neighbour or past the map.
inline int32_t clampChannel(int32_t z) {
    return clampTo(z, 0, 3);
}

// Byte z of the pixel at memory row mr and column xi, both counted from the map's first pixel.
inline int32_t sourceByte(const FilterState& s, int32_t mr, int32_t xi, int32_t z) {
    const uint8_t* rowStart = s.srcBase + static_cast<ptrdiff_t>(mr) * s.srcRowBytes;
    return rowStart[static_cast<ptrdiff_t>(xi) * 4 + z];
}

// First of the three window positions around pos: moved inward at the edges rather than
// clamped, so the window holds three distinct pixels wherever three fit.
inline int32_t windowStart(int32_t pos, int32_t first, int32_t last) {
    if (pos == first) return first;
    if (pos == last) return wrap::sub(last, 2);
    return wrap::sub(pos, 1);
}

}  // namespace sampling_detail

// `b`, `g`, `r`, `a`: byte z (0..3) of the current source pixel.
inline int32_t varSourceByte(const FilterState& s, int z) {
    return s.srcPixel[z];
}

// `c`: the source value of the channel being computed. The rendering keeps channel in 0..3;
// the clamp keeps a damaged state from reading past the pixel.
inline int32_t varSourceC(const FilterState& s) {
    return s.srcPixel[sampling_detail::clampChannel(s.channel)];
}

// `i`: luma in 256ths (BT.601 weights adding up to 255, so white gives 254).
inline int32_t varLuma(const FilterState& s) {
    const int32_t b = s.srcPixel[0], g = s.srcPixel[1], r = s.srcPixel[2];
    return (76 * r + 150 * g + 29 * b) >> 8;
}

// `u`, `v`: half the colour differences, rounded down (the shift floors negative values).
inline int32_t varChromaU(const FilterState& s) {
    const int32_t b = s.srcPixel[0], g = s.srcPixel[1], r = s.srcPixel[2];
    return (56 * b - 19 * r - 37 * g) >> 8;
}

inline int32_t varChromaV(const FilterState& s) {
    const int32_t b = s.srcPixel[0], g = s.srcPixel[1], r = s.srcPixel[2];
    return (78 * r - 65 * g - 13 * b) >> 8;
}

// `src`: channel z of the pixel at x, y; points outside the frame take the nearest edge pixel.
inline int32_t fnSrc(const FilterState& s, int32_t x, int32_t y, int32_t z) {
    using namespace sampling_detail;
    // x counts columns as `x` does (left..right-1), y counts rows upward from the last one as
    // `y` does (0..H-1), so src(x, y, p) is the current pixel whatever the bounds.
    const int32_t lastY = wrap::sub(wrap::sub(s.bottom, s.top), 1);
    const int32_t xi = wrap::sub(clampTo(x, s.left, wrap::sub(s.right, 1)), s.left);
    const int32_t mr = wrap::sub(lastY, clampTo(y, 0, lastY));
    return sourceByte(s, mr, xi, clampChannel(z));
}

// `rad`, `rad0`, `rad1`: channel z of the pixel at direction dir and distance dist from the
// centre. rad1 samples around the centre of `d`; rad and rad0 around a centre that lies two
// rows lower when the height is even.
inline int32_t fnRad(const FilterState& s, int32_t dir, int32_t dist, int32_t z, bool rad1Centre) {
    using namespace polar_detail;
    using sampling_detail::clampTo;
    const int32_t width = wrap::sub(s.right, s.left);
    const int32_t height = wrap::sub(s.bottom, s.top);
    const int32_t even = (height & 1) == 0 ? 1 : 0;
    const int32_t dx = fnR2x(s, dir, dist);
    const int32_t dy = fnR2y(s, dir, dist);
    const int32_t xi =
        wrap::sub(clampTo(wrap::add(floorHalf(width), dx), s.left, wrap::sub(s.right, 1)), s.left);
    const int32_t centre = rad1Centre ? floorHalf(height) - even : floorHalf(height) + even;
    const int32_t mr =
        wrap::sub(clampTo(wrap::sub(centre, dy), s.top, wrap::sub(s.bottom, 1)), s.top);
    return sampling_detail::sourceByte(s, mr, xi, sampling_detail::clampChannel(z));
}

// `cnv`: sum of the 3 x 3 window around the current pixel in the channel being computed, the
// coefficients in formula order (m11..m13 weight the first memory row of the window), divided
// by d unless d is 0 or 1. On frames under 3 pixels wide or high the moved window does not fit;
// its positions are then clamped into the frame, repeating the edge pixels.
inline int32_t fnCnv(const FilterState& s, const int32_t (&m)[9], int32_t d) {
    using sampling_detail::clampTo;
    const int32_t lastColumn = wrap::sub(s.right, 1);
    const int32_t lastRow = wrap::sub(s.bottom, 1);
    const int32_t firstColumn = sampling_detail::windowStart(s.column, s.left, lastColumn);
    const int32_t firstRow = sampling_detail::windowStart(s.row, s.top, lastRow);
    const int32_t z = sampling_detail::clampChannel(s.channel);
    ptrdiff_t offsets[3];
    for (int j = 0; j < 3; ++j) {
        const int32_t xi =
            wrap::sub(clampTo(wrap::add(firstColumn, j), s.left, lastColumn), s.left);
        offsets[j] = static_cast<ptrdiff_t>(xi) * 4 + z;
    }
    uint32_t sum = 0;  // products and sum wrap in 32 bits
    for (int i = 0; i < 3; ++i) {
        const int32_t mr = wrap::sub(clampTo(wrap::add(firstRow, i), s.top, lastRow), s.top);
        const uint8_t* rowStart = s.srcBase + static_cast<ptrdiff_t>(mr) * s.srcRowBytes;
        for (int j = 0; j < 3; ++j) {
            sum += static_cast<uint32_t>(m[3 * i + j]) * rowStart[offsets[j]];
        }
    }
    const int32_t total = static_cast<int32_t>(sum);
    return d == 0 ? total : opDiv(total, d);
}
