// Division in vector code. By a literal: the scalar code's strength reduction, lane by lane
// (a multiplication by the magic number, high halves from two even-lane products). By values
// that vary: in floating point, which is exact for every pair of 32-bit integers in double
// precision, and in single precision while the dividend stays below 2^24 (then the rounded
// quotient cannot reach the next integer: its error is below 1 / |divisor|).
#include "ops/native/division.h"
#include "ops/native/vector_emitters.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

// d = the high 32 bits of the signed product of each lane of n with m. Uses temps 3 and 4.
void multiplyHigh(VectorTranslator& t, const Xmm& d, const Xmm& n, int32_t m) {
    const Xmm even = t.temp(3), odd = t.temp(4);
    t.muldq(even, n, t.constant(m));
    t.shrqi(odd, n, 32);
    t.muldq(odd, odd, t.constant(m));
    t.shrqi(even, even, 32);
    t.blendLanes(d, even, odd, 0xAA);
}

void negate(VectorTranslator& t, const Xmm& d, const Xmm& a) {
    t.vzero(t.temp(4));
    t.sub(d, t.temp(4), a);
}

// The two halves of a and b as doubles, divided: the truncated quotients into q.
void divideInDoubles(VectorTranslator& t, const Xmm& q, const Xmm& a, const Xmm& b) {
    const Xmm a0 = t.temp(2), a1 = t.temp(3), b0 = t.temp(4), b1 = t.temp(5);
    if (t.wide()) {
        using Xbyak::Ymm;
        t.vcvtdq2pd(Ymm(a0.getIdx()), Xmm(a.getIdx()));
        t.vextracti128(Xmm(a1.getIdx()), Ymm(a.getIdx()), 1);
        t.vcvtdq2pd(Ymm(a1.getIdx()), Xmm(a1.getIdx()));
        t.vcvtdq2pd(Ymm(b0.getIdx()), Xmm(b.getIdx()));
        t.vextracti128(Xmm(b1.getIdx()), Ymm(b.getIdx()), 1);
        t.vcvtdq2pd(Ymm(b1.getIdx()), Xmm(b1.getIdx()));
        t.vdivpd(Ymm(a0.getIdx()), Ymm(a0.getIdx()), Ymm(b0.getIdx()));
        t.vdivpd(Ymm(a1.getIdx()), Ymm(a1.getIdx()), Ymm(b1.getIdx()));
        t.vcvttpd2dq(Xmm(a0.getIdx()), Ymm(a0.getIdx()));
        t.vcvttpd2dq(Xmm(a1.getIdx()), Ymm(a1.getIdx()));
        t.vinserti128(Ymm(q.getIdx()), Ymm(a0.getIdx()), Xmm(a1.getIdx()), 1);
        return;
    }
    t.cvtdq2pd(a0, a);
    t.pshufd(a1, a, 0xEE);
    t.cvtdq2pd(a1, a1);
    t.cvtdq2pd(b0, b);
    t.pshufd(b1, b, 0xEE);
    t.cvtdq2pd(b1, b1);
    t.divpd(a0, b0);
    t.divpd(a1, b1);
    t.cvttpd2dq(a0, a0);
    t.cvttpd2dq(a1, a1);
    t.punpcklqdq(a0, a1);
    t.vload(q, a0);
}

}  // namespace

void divideByConstant(VectorTranslator& t, const Xmm& d, const Xmm& n, int32_t divisor,
                      bool remainder, Range nRange) {
    if (divisor == 0 || ((divisor == 1 || divisor == -1) && remainder)) {
        t.vzero(d);
        return;
    }
    if (divisor == 1) {
        t.vload(d, n);
        return;
    }
    if (divisor == -1) {
        negate(t, d, n);  // -2147483648 stays itself
        return;
    }
    if (divisor == kMin) {  // only -2147483648 itself divides; everything else is its remainder
        t.cmpeq(t.temp(2), n, t.constant(kMin));
        if (remainder) {
            t.andnot(d, t.temp(2), n);
        } else {
            t.shri(d, t.temp(2), 31);
        }
        return;
    }
    const uint32_t magnitude =
        divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
    if ((magnitude & (magnitude - 1)) == 0) {
        int k = 0;
        while ((1u << k) != magnitude) ++k;
        const int32_t low = static_cast<int32_t>(magnitude - 1);
        if (nonNegative(nRange)) {  // a shift or a mask: nothing needs rounding toward zero
            if (remainder) {
                t.and_(d, n, t.constant(low));
            } else {
                t.shri(d, n, k);
                if (divisor < 0) negate(t, d, d);
            }
            return;
        }
        // Negative dividends are biased by |d| - 1 so that the shift rounds toward zero.
        const Xmm bias = t.temp(2);
        t.sari(bias, n, 31);
        t.shri(bias, bias, 32 - k);
        t.add(bias, bias, n);
        if (remainder) {
            t.and_(bias, bias, t.constant(~low));
            t.sub(d, n, bias);
        } else {
            t.sari(d, bias, k);
            if (divisor < 0) negate(t, d, d);
        }
        return;
    }
    const DivisionMagic m = divisionMagic(divisor);
    const Xmm q = t.temp(2);
    multiplyHigh(t, q, n, m.multiplier);
    if (divisor > 0 && m.multiplier < 0) t.add(q, q, n);
    if (divisor < 0 && m.multiplier > 0) t.sub(q, q, n);
    if (m.shift > 0) t.sari(q, q, m.shift);
    if (!(nonNegative(nRange) && divisor > 0)) {  // a negative quotient steps toward zero
        t.shri(t.temp(3), q, 31);
        t.add(q, q, t.temp(3));
    }
    if (remainder) {
        t.mullo(q, q, t.constant(divisor));
        t.sub(d, n, q);
    } else {
        t.vload(d, q);
    }
}

void divideLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& b, Range aRange,
                 Range bRange, bool remainder) {
    const Xmm q = t.temp(2);
    if (magnitudeOf(aRange) < (int64_t{1} << 24) && magnitudeOf(bRange) <= (int64_t{1} << 24)) {
        t.cvtdq2ps(q, a);
        t.cvtdq2ps(t.temp(3), b);
        t.divps(q, q, t.temp(3));
        t.cvttps2dq(q, q);
    } else {
        divideInDoubles(t, q, a, b);
    }
    const Xmm zero = t.temp(3);  // where b is 0 the answer is 0, quotient and remainder alike
    t.vzero(zero);
    t.cmpeq(zero, zero, b);
    t.andnot(q, zero, q);
    if (remainder) {
        t.mullo(q, q, b);
        t.sub(q, a, q);
        t.andnot(d, zero, q);
    } else {
        t.vload(d, q);
    }
}

void floorDivideLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& b) {
    // b up to 2^31 is read unsigned: moved down by 2^31 into the signed range for the
    // conversion and moved back up in double.
    const Address twoTo31 = t.laneConstant(
        {0, 0x41E00000, 0, 0x41E00000, 0, 0x41E00000, 0, 0x41E00000});  // 2147483648.0, twice
    const Xmm a0 = t.temp(2), a1 = t.temp(3), b0 = t.temp(4), b1 = t.temp(5);
    t.xor_(b1, b, t.constant(kMin));
    if (t.wide()) {
        using Xbyak::Ymm;
        const auto y = [](const Xmm& x) { return Ymm(x.getIdx()); };
        const auto x = [](const Xmm& r) { return Xmm(r.getIdx()); };
        t.vcvtdq2pd(y(b0), x(b1));
        t.vextracti128(x(b1), y(b1), 1);
        t.vcvtdq2pd(y(b1), x(b1));
        t.vaddpd(y(b0), y(b0), twoTo31);
        t.vaddpd(y(b1), y(b1), twoTo31);
        t.vcvtdq2pd(y(a0), x(a));
        t.vextracti128(x(a1), y(a), 1);
        t.vcvtdq2pd(y(a1), x(a1));
        t.vdivpd(y(a0), y(a0), y(b0));
        t.vdivpd(y(a1), y(a1), y(b1));
        t.vroundpd(y(a0), y(a0), 1);  // toward minus infinity
        t.vroundpd(y(a1), y(a1), 1);
        t.vcvttpd2dq(x(a0), y(a0));
        t.vcvttpd2dq(x(a1), y(a1));
        t.vinserti128(y(d), y(a0), x(a1), 1);
        return;
    }
    t.cvtdq2pd(b0, b1);
    t.pshufd(b1, b1, 0xEE);
    t.cvtdq2pd(b1, b1);
    t.addpd(b0, twoTo31);
    t.addpd(b1, twoTo31);
    t.cvtdq2pd(a0, a);
    t.pshufd(a1, a, 0xEE);
    t.cvtdq2pd(a1, a1);
    t.divpd(a0, b0);
    t.divpd(a1, b1);
    t.roundpd(a0, a0, 1);
    t.roundpd(a1, a1, 1);
    t.cvttpd2dq(a0, a0);
    t.cvttpd2dq(a1, a1);
    t.punpcklqdq(a0, a1);
    t.vload(d, a0);
}

}  // namespace x86::vec
