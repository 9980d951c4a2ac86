// The operators and built-in functions of the expression language as pure functions: exact
// 32-bit wrap-around, every corner case answered inside the function, no allocation. Also the
// two per-frame preparations they rely on: the mapping tables and the cleared cells.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/filter_state.h"

// Signed wrap-around goes through unsigned arithmetic: signed overflow is undefined in C++.
namespace wrap {
inline int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
// The low 32 bits of a 64-bit value.
inline int32_t low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
}  // namespace wrap

// ---- Operators: L is the left operand, R the right one.

// Division rounds toward zero; a zero divisor gives 0. The one quotient that does not fit,
// -2147483648 / -1, wraps to -2147483648 (and its remainder is 0).
// 0 and -1 are the only divisors the hardware cannot take as they are; one unsigned test lets
// every other divisor through with a single branch.
inline int32_t opDiv(int32_t l, int32_t r) {
    if (static_cast<uint32_t>(r) + 1u > 1u) [[likely]]
        return l / r;
    return r == 0 ? 0 : wrap::neg(l);
}
inline int32_t opMod(int32_t l, int32_t r) {
    if (static_cast<uint32_t>(r) + 1u > 1u) [[likely]]
        return l % r;
    return 0;
}
// Division by a power of two 2^k (k in 0..30) without the hardware divider: a shift, after
// adding 2^k - 1 to negative dividends so that the quotient rounds toward zero as `/` does.
inline int32_t opDivPowerOfTwo(int32_t l, int32_t powerOfTwo) {
    const int k = std::countr_zero(static_cast<uint32_t>(powerOfTwo));
    return (l + ((l >> 31) & (powerOfTwo - 1))) >> k;
}
// Shift counts are taken mod 32; the right shift is logical.
inline int32_t opShl(int32_t l, int32_t r) {
    return static_cast<int32_t>(static_cast<uint32_t>(l) << (static_cast<uint32_t>(r) & 31u));
}
inline int32_t opShr(int32_t l, int32_t r) {
    return static_cast<int32_t>(static_cast<uint32_t>(l) >> (static_cast<uint32_t>(r) & 31u));
}

// ---- Built-in functions, arguments in formula order.

inline int32_t fnMin(int32_t a, int32_t b) {
    return b < a ? b : a;
}
inline int32_t fnMax(int32_t a, int32_t b) {
    return b > a ? b : a;
}
// -2147483648 stays itself.
inline int32_t fnAbs(int32_t a) {
    return a < 0 ? wrap::neg(a) : a;
}
// The smaller of a + b and c.
inline int32_t fnAdd(int32_t a, int32_t b, int32_t c) {
    const int32_t s = wrap::add(a, b);
    return s >= c ? c : s;
}
// The larger of a - b and c.
inline int32_t fnSub(int32_t a, int32_t b, int32_t c) {
    const int32_t s = wrap::sub(a, b);
    return c >= s ? c : s;
}
inline int32_t fnDif(int32_t a, int32_t b) {
    return fnAbs(wrap::sub(b, a));
}

inline int32_t fnCtl(const FilterState& s, int32_t i) {
    return i >= 0 && i <= 7 ? s.ctl[i] : 0;
}

// Slider i scaled onto a..b. A descending range (b < a) mirrors the ascending rule, so that
// slider 0 still gives a and slider 255 gives b.
inline int32_t fnVal(const FilterState& s, int32_t i, int32_t a, int32_t b) {
    if (i < 0 || i > 7) return a;
    const uint32_t control = static_cast<uint32_t>(s.ctl[i]);
    if (b >= a) {
        const uint32_t p = (static_cast<uint32_t>(wrap::sub(b, a)) + 1u) * control;
        return wrap::add(a, static_cast<int32_t>(p >> 8));
    }
    const uint32_t p = (static_cast<uint32_t>(wrap::sub(a, b)) + 1u) * control;
    return wrap::sub(a, static_cast<int32_t>(p >> 8));
}

// Entry n of map i, n clamped to 0..255, so the result is always a table value.
inline int32_t fnMap(const FilterState& s, int32_t i, int32_t n) {
    if (i < 0 || i > 3) return 0;
    const int32_t entry = n < 0 ? 0 : n > 255 ? 255 : n;
    return s.mapTable[i][entry];
}

// a scaled from il..ih onto ol..oh: a 64-bit product over a 32-bit divisor. An empty input
// range (ih - il + 1 == 0) gives a quotient of 0, so the result is ol; a quotient beyond
// 32 bits keeps its low 32 bits.
inline int32_t fnScl(int32_t a, int32_t il, int32_t ih, int32_t ol, int32_t oh) {
    const int64_t n = static_cast<int64_t>(wrap::sub(a, il)) * wrap::add(wrap::sub(oh, ol), 1);
    const int32_t divisor = wrap::add(wrap::sub(ih, il), 1);
    // |n| <= 2^62, so the 64-bit division itself never overflows.
    const int64_t q = divisor == 0 ? 0 : n / divisor;
    return wrap::add(wrap::low32(q), ol);
}

// Blend of a and b with weight n/d for b; d == 0 gives 0.
inline int32_t fnMix(int32_t a, int32_t b, int32_t n, int32_t d) {
    if (d == 0) return 0;
    const int32_t sum = wrap::add(wrap::mul(a, wrap::sub(d, n)), wrap::mul(b, n));
    return opDiv(sum, d);
}

// Integer square root: x <= 1 (negative x included) gives x itself, everything else the root
// rounded down, the result Newton's iteration from x / 2 ends with. The hardware root of a
// 31-bit integer, truncated, is already exact (no root lies within rounding distance below an
// integer); the correction step keeps the result exact whatever the rounding.
inline int32_t fnSqr(int32_t x) {
    if (x <= 1) return x;
    const uint32_t v = static_cast<uint32_t>(x);
    uint32_t y = static_cast<uint32_t>(std::sqrt(static_cast<double>(v)));
    if (y * y > v) {
        --y;
    } else if ((y + 1) * (y + 1) <= v) {
        ++y;
    }
    return static_cast<int32_t>(y);
}

inline int32_t fnGet(const FilterState& s, int32_t i) {
    return i >= 0 && i <= 255 ? s.cells[i] : 0;
}

// Stores v in cell i when i is a cell; yields v either way.
inline int32_t fnPut(FilterState& s, int32_t v, int32_t i) {
    if (i >= 0 && i <= 255) s.cells[i] = v;
    return v;
}

// ---- Per-frame preparations.

// One mapping table from a pair of slider values: 0 at zeroEnd and beyond it, 255 at fullEnd
// and beyond it, a ramp in between. Computed per entry, so ends beyond 255 (a corrupted slider
// value) still write only the table's 256 entries.
inline void buildMapTable(uint16_t zeroEnd, uint16_t fullEnd, uint8_t (&table)[256]) {
    const int32_t z = zeroEnd;
    const int32_t f = fullEnd;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t entry;
        if (f >= z) {  // rising; where the ends meet, fullEnd wins
            entry = i >= f ? 255 : i <= z ? 0 : (i - z) * 256 / (f - z + 1);
        } else {  // falling: not the mirror image of the rising ramp
            entry = i <= f ? 255 : i >= z ? 0 : 255 - (i - f) * 256 / (z - f + 1);
        }
        table[i] = static_cast<uint8_t>(entry);
    }
}

inline void clearCells(FilterState& s) {
    for (int i = 0; i < 256; ++i) s.cells[i] = 0;
}
