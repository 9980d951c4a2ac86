// Polar coordinates and integer trigonometry: the length and direction procedures, the
// functions sin, cos, tan, r2x, r2y, c2d, c2m and the variables d, m and M. Everything is a few
// integer steps on the three lookup tables; nothing allocates, nothing uses floating point.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "ops/functions.h"

namespace polar_detail {

constexpr uint32_t kDiagonalFactor = 27146;  // 65536 * (sqrt(2) - 1), rounded
constexpr int64_t kPiScaled = 205888;        // 65536 * pi, rounded

// |v| as `abs` computes it (-2147483648 stays itself), read as unsigned: 2147483648 then.
inline uint32_t magnitude(int32_t v) {
    return static_cast<uint32_t>(fnAbs(v));
}

// The low ten bits of the two's-complement value: 0..1023 also for negative numbers.
inline uint32_t tableIndex(int32_t v) {
    return static_cast<uint32_t>(v) & 1023u;
}
inline uint32_t tableIndex(uint32_t v) {
    return v & 1023u;
}

inline int32_t floorHalf(int32_t v) {
    return v >> 1;
}
inline int32_t ceilHalf(int32_t v) {
    return wrap::add(v, 1) >> 1;
}

// dist * entry / 16384 to the nearest integer, exact halves downward; the product is exact in
// 64 bits and the result wraps.
inline int32_t scaleByEntry(int32_t dist, int16_t entry) {
    const int64_t scaled = (static_cast<int64_t>(dist) * entry + 8191) >> 14;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(scaled)));
}

// The index step small * 1024 is taken in 64 bits, so components of 2^21 and more still give
// an index in range (the 32-bit step would overflow there).
inline uint32_t ratioIndex(uint32_t small, uint32_t big) {
    return static_cast<uint32_t>((static_cast<uint64_t>(small) << 10) / big);
}

}  // namespace polar_detail

// Length of (h, v) from the vector table, close to the true length.
inline int32_t polarLength(const FilterState& s, int32_t h, int32_t v) {
    using namespace polar_detail;
    const uint32_t a = magnitude(h);
    const uint32_t b = magnitude(v);
    uint32_t length = b;
    uint32_t factor = kDiagonalFactor;
    if (a != b) {
        length = a > b ? a : b;
        factor = s.vectorTable[ratioIndex(a > b ? b : a, length)];  // small < big: 0..1023
    }
    const uint64_t extra = (static_cast<uint64_t>(factor) * length) >> 16;
    return static_cast<int32_t>(length + static_cast<uint32_t>(extra));
}

// Direction of (h, v) in the half turn above the x axis, 0..512; the caller applies v's sign.
inline int32_t polarAngle(const FilterState& s, int32_t h, int32_t v) {
    using namespace polar_detail;
    const uint32_t a = magnitude(h);
    const uint32_t b = magnitude(v);
    const bool swapped = b > a;
    const uint32_t small = swapped ? a : b;
    const uint32_t big = swapped ? b : a;
    int32_t theta = 0;
    if (small != 0) {
        const uint32_t q = ratioIndex(small, big);  // 1..1024 once small >= big / 1024
        if (q != 0) {
            theta =
                static_cast<int32_t>(static_cast<int64_t>(s.arctanTable[q - 1]) * 512 / kPiScaled);
        }
    }
    const bool negative = h < 0;
    if (negative != swapped) theta = 256 - theta;
    if (negative) theta += 256;
    return theta;
}

// sin and cos scaled by 512. The table is read at |x| as `abs` gives it, as the table is
// symmetric; the shift rounds negative values down (cos(257) is -4).
inline int32_t fnCos(const FilterState& s, int32_t x) {
    using namespace polar_detail;
    return s.sineTable[tableIndex(magnitude(x))] >> 5;
}

inline int32_t fnSin(const FilterState& s, int32_t x) {
    using namespace polar_detail;
    return s.sineTable[tableIndex(magnitude(wrap::sub(x, 256)))] >> 5;
}

// Tangent scaled by 1024; 0 where the cosine entry is 0.
inline int32_t fnTan(const FilterState& s, int32_t x) {
    using namespace polar_detail;
    const int32_t k = s.sineTable[tableIndex(magnitude(x))];
    const int32_t sine = s.sineTable[tableIndex(magnitude(wrap::sub(x, 256)))];
    if (k == 0) return 0;
    return sine * 1024 / k;
}

// Components of the vector of length dist in direction dir.
inline int32_t fnR2x(const FilterState& s, int32_t dir, int32_t dist) {
    using namespace polar_detail;
    return scaleByEntry(dist, s.sineTable[tableIndex(dir)]);
}

inline int32_t fnR2y(const FilterState& s, int32_t dir, int32_t dist) {
    using namespace polar_detail;
    return scaleByEntry(dist, s.sineTable[tableIndex(wrap::sub(dir, 256))]);
}

// Direction of (x, y), -512..512: the negative x axis gives 512.
inline int32_t fnC2d(const FilterState& s, int32_t x, int32_t y) {
    const int32_t theta = polarAngle(s, x, y);
    return y < 0 ? -theta : theta;
}

inline int32_t fnC2m(const FilterState& s, int32_t x, int32_t y) {
    return polarLength(s, x, y);
}

// `d`: direction of the current pixel from (W/2, H/2). The centre row counts as below the
// centre, so left of the centre it gives -512 where c2d would give 512.
inline int32_t varPolarD(const FilterState& s) {
    using namespace polar_detail;
    const int32_t width = wrap::sub(s.right, s.left);
    const int32_t height = wrap::sub(s.bottom, s.top);
    const int32_t even = (height & 1) == 0 ? 1 : 0;
    const int32_t h = wrap::sub(s.column, floorHalf(width));
    const int32_t k = wrap::sub(s.row, floorHalf(height) - even);  // downward in memory
    const int32_t theta = polarAngle(s, h, wrap::neg(k));
    return k < 0 ? theta : -theta;
}

// `m`: distance from (ceil(W/2), ceil(H/2) - 2); for even sizes that point lies two rows below
// the centre of `d`.
inline int32_t varPolarM(const FilterState& s) {
    using namespace polar_detail;
    const int32_t width = wrap::sub(s.right, s.left);
    const int32_t height = wrap::sub(s.bottom, s.top);
    const int32_t h = wrap::sub(s.column, ceilHalf(width));
    const int32_t v = wrap::sub(wrap::sub(s.row, floorHalf(height)), 1);
    return polarLength(s, h, v);
}

// `M`, `mmax`: length of the frame's diagonal.
inline int32_t varDiagonal(const FilterState& s) {
    using namespace polar_detail;
    return polarLength(s, wrap::sub(s.right, s.left), wrap::sub(s.bottom, s.top));
}
