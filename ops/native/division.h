// Signed division by a constant as a multiplication: the magic multiplier and shift for a
// divisor, so that translated code divides by a literal without a division instruction.
#pragma once

#include <cstdint>

struct DivisionMagic {
    int32_t multiplier;
    int32_t shift;
};

// For 2 <= |d| <= 2^31 - 1: the quotient of n / d rounded toward zero is
// q = high32(n * multiplier) (+ n when d > 0 and multiplier < 0, - n when d < 0 and
// multiplier > 0), shifted right arithmetically by shift, plus 1 when that is negative.
constexpr DivisionMagic divisionMagic(int32_t d) {
    constexpr uint32_t two31 = 0x80000000u;
    const uint32_t ad = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    const uint32_t t = two31 + (static_cast<uint32_t>(d) >> 31);
    const uint32_t anc = t - 1 - t % ad;  // |nc|, the largest n with n mod |d| = |d| - 1
    int32_t p = 31;
    uint32_t q1 = two31 / anc;
    uint32_t r1 = two31 - q1 * anc;
    uint32_t q2 = two31 / ad;
    uint32_t r2 = two31 - q2 * ad;
    uint32_t delta = 0;
    do {
        ++p;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) {
            ++q1;
            r1 -= anc;
        }
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) {
            ++q2;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    const uint32_t magic = q2 + 1;
    const int32_t multiplier =
        static_cast<int32_t>(d < 0 ? 0u - magic : magic);  // the bits, read signed
    return {multiplier, p - 32};
}

// The quotient by the method above, as the translated code computes it.
constexpr int32_t divideByMagic(int32_t n, int32_t d) {
    const DivisionMagic m = divisionMagic(d);
    int64_t high = (static_cast<int64_t>(n) * m.multiplier) >> 32;
    if (d > 0 && m.multiplier < 0) high += n;
    if (d < 0 && m.multiplier > 0) high -= n;
    const int32_t q = static_cast<int32_t>(high) >> m.shift;
    return q + static_cast<int32_t>(static_cast<uint32_t>(q) >> 31);
}

static_assert(divisionMagic(7).multiplier == -1840700269 && divisionMagic(7).shift == 2);
static_assert(divisionMagic(3).multiplier == 1431655766 && divisionMagic(3).shift == 0);
static_assert(divideByMagic(-7, 2) == -3 && divideByMagic(7, -2) == -3);
static_assert(divideByMagic(2147483647, 13) == 165191049);
