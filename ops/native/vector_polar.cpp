// Polar coordinates, trigonometry and the square root in vector code: table entries through
// gathers at indexes that are always inside their table, the ratios of the length and direction
// procedures divided in floating point (exactly: single precision while the numbers are small,
// double otherwise), m and d of the lanes computed once per step.
#include <algorithm>

#include "ops/native/vector_emitters.h"
#include "ops/native/vector_lazy.h"
#include "ops/polar.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

constexpr int kSine = static_cast<int>(offsetof(FilterState, sineTable));
constexpr int kArctan = static_cast<int>(offsetof(FilterState, arctanTable));
constexpr int kVector = static_cast<int>(offsetof(FilterState, vectorTable));
constexpr int kRow = static_cast<int>(offsetof(FilterState, row));
constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

Address scratch(int k) {
    return ptr[kWork + kScratchOffset + kSlot * k];
}

// d = the signed 16-bit entry of the sine table at the indexes (0..1023) in `index`, shifted
// right by `shift` more (an arithmetic shift). Uses temp 5 for the gather's mask.
void sineEntries(VectorTranslator& t, const Xmm& d, const Xmm& index, int shift) {
    t.gather(d, kState, index, 2, kSine, t.temp(5));
    t.shli(d, d, 16);
    t.sari(d, d, 16 + shift);
}

// q = floor(s * 1024 / big) for unsigned lanes, s <= big, in double precision (exact: the
// dividend stays below 2^53). 0 / 0 gives -2147483648, which callers clamp. Uses temps 2..5;
// s and big may be any of them and are clobbered.
void ratioInDoubles(VectorTranslator& t, const Xmm& q, const Xmm& s, const Xmm& big) {
    const Address twoTo31 = t.laneConstant(
        {0, 0x41E00000, 0, 0x41E00000, 0, 0x41E00000, 0, 0x41E00000});  // 2147483648.0
    const Address times1024 =
        t.laneConstant({0, 0x40900000, 0, 0x40900000, 0, 0x40900000, 0, 0x40900000});  // 1024.0
    // Unsigned lanes are moved into the signed range for the conversion and back in double.
    t.xor_(s, s, t.constant(kMin));
    t.xor_(big, big, t.constant(kMin));
    t.vstore(scratch(3), s);
    t.vstore(scratch(4), big);
    const Xmm s0 = t.temp(2), s1 = t.temp(3), b0 = t.temp(4), b1 = t.temp(5);
    if (t.wide()) {
        using Xbyak::Ymm;
        const auto y = [](const Xmm& x) { return Ymm(x.getIdx()); };
        const auto x = [](const Xmm& r) { return Xmm(r.getIdx()); };
        t.vcvtdq2pd(y(s0), scratch(3));
        t.vcvtdq2pd(y(s1), ptr[kWork + kScratchOffset + 3 * kSlot + 16]);
        t.vcvtdq2pd(y(b0), scratch(4));
        t.vcvtdq2pd(y(b1), ptr[kWork + kScratchOffset + 4 * kSlot + 16]);
        for (const Xmm& r : {s0, s1, b0, b1}) t.vaddpd(y(r), y(r), twoTo31);
        t.vmulpd(y(s0), y(s0), times1024);
        t.vmulpd(y(s1), y(s1), times1024);
        t.vdivpd(y(s0), y(s0), y(b0));
        t.vdivpd(y(s1), y(s1), y(b1));
        t.vcvttpd2dq(x(s0), y(s0));
        t.vcvttpd2dq(x(s1), y(s1));
        t.vinserti128(y(q), y(s0), x(s1), 1);
        return;
    }
    t.cvtdq2pd(s0, scratch(3));
    t.cvtdq2pd(s1, ptr[kWork + kScratchOffset + 3 * kSlot + 8]);
    t.cvtdq2pd(b0, scratch(4));
    t.cvtdq2pd(b1, ptr[kWork + kScratchOffset + 4 * kSlot + 8]);
    for (const Xmm& r : {s0, s1, b0, b1}) t.addpd(r, twoTo31);
    t.mulpd(s0, times1024);
    t.mulpd(s1, times1024);
    t.divpd(s0, b0);
    t.divpd(s1, b1);
    t.cvttpd2dq(s0, s0);
    t.cvttpd2dq(s1, s1);
    t.punpcklqdq(s0, s1);
    t.vload(q, s0);
}

// q = floor(s * 1024 / big), as above; small lanes in single precision.
void ratio(VectorTranslator& t, const Xmm& q, const Xmm& s, const Xmm& big, bool small) {
    if (!small) {
        ratioInDoubles(t, q, s, big);
        return;
    }
    t.shli(q, s, 10);
    t.cvtdq2ps(q, q);
    t.cvtdq2ps(t.temp(5), big);
    t.divps(q, q, t.temp(5));
    t.cvttps2dq(q, q);
}

Range magnitudeRange(int64_t m) {
    return m < (int64_t{1} << 30) ? rangeOf(0, m + m / 2) : kFullRange;
}

}  // namespace

// Length of (h, v): the larger magnitude L grown by the table's factor at the ratio of the two.
void polarLength(VectorTranslator& t, const Xmm& d, const Xmm& h, const Xmm& v, Range hRange,
                 Range vRange) {
    const int64_t most = std::max(magnitudeOf(hRange), magnitudeOf(vRange));
    const Xmm a = t.temp(2), b = t.temp(3), s = t.temp(4);
    t.abs(a, h);
    t.abs(b, v);
    t.cmpeq(s, a, b);
    t.vstore(scratch(0), s);  // equal magnitudes take the factor of the diagonal
    t.minu(s, a, b);
    t.maxu(a, a, b);
    t.vstore(scratch(1), a);
    ratio(t, s, s, a, most < (1 << 13));
    t.minu(s, s, t.constant(1023));
    const Xmm factor = t.temp(3);
    t.gather(factor, kState, s, 2, kVector, t.temp(5));
    t.and_(factor, factor, t.constant(0xFFFF));
    t.vload(t.temp(5), scratch(0));
    t.select(factor, factor, t.constant(static_cast<int32_t>(polar_detail::kDiagonalFactor)),
             t.temp(5));
    const Xmm length = t.temp(2);
    t.vload(length, scratch(1));
    if (most < (1 << 15)) {  // factor * length fits in 31 bits
        t.mullo(factor, factor, length);
        t.shri(factor, factor, 16);
        t.add(d, length, factor);
        return;
    }
    const Xmm even = t.temp(4), odd = t.temp(5);
    t.muludq(even, factor, length);
    t.shrqi(even, even, 16);
    t.shrqi(odd, factor, 32);
    t.shrqi(factor, length, 32);
    t.muludq(odd, odd, factor);
    t.shrqi(odd, odd, 16);
    t.shlqi(odd, odd, 32);
    t.blendLanes(even, even, odd, 0xAA);
    t.add(d, length, even);
}

// Direction of (h, v) in the half turn above the x axis, 0..512.
void polarAngle(VectorTranslator& t, const Xmm& d, const Xmm& h, const Xmm& v) {
    const Xmm a = t.temp(2), b = t.temp(3), s = t.temp(4), m = t.temp(5);
    t.abs(a, h);
    t.abs(b, v);
    t.xor_(s, b, t.constant(kMin));
    t.xor_(m, a, t.constant(kMin));
    t.cmpgt(s, s, m);  // swapped: |v| > |h|, unsigned
    t.vstore(scratch(0), s);
    t.minu(s, a, b);
    t.maxu(a, a, b);
    t.vzero(m);
    t.cmpeq(m, m, s);  // the smaller is 0: the angle is 0
    t.vstore(scratch(1), m);
    ratioInDoubles(t, s, s, a);
    t.vzero(m);
    t.cmpeq(m, m, s);
    t.or_(m, m, scratch(1));
    t.vstore(scratch(1), m);
    t.sub(s, s, t.constant(1));
    t.minu(s, s, t.constant(1023));
    t.gather(b, kState, s, 2, kArctan, m);
    t.and_(b, b, t.constant(0xFFFF));
    t.shli(m, b, 9);
    divideByConstant(t, m, m, static_cast<int32_t>(polar_detail::kPiScaled), false,
                     {0, 65535 * 512});
    t.vload(a, scratch(1));
    t.andnot(m, a, m);  // theta
    // The folds: 256 - theta where exactly one of h < 0 and swapped holds, then + 256 for h < 0.
    t.vzero(b);
    t.cmpgt(b, b, h);
    t.xor_(a, b, scratch(0));
    t.vconst(s, 256);
    t.sub(s, s, m);
    t.select(m, m, s, a);
    t.and_(b, b, t.constant(256));
    t.add(d, m, b);
}

void polarComponent(VectorTranslator& t, const Xmm& d, const Xmm& dir, const Xmm& dist, bool y,
                    Range distRange) {
    const Xmm index = t.temp(3), entry = t.temp(4);
    if (y) {
        t.sub(index, dir, t.constant(256));
    } else {
        t.vload(index, dir);
    }
    t.and_(index, index, t.constant(1023));
    sineEntries(t, entry, index, 0);
    if (magnitudeOf(distRange) <= (1 << 16)) {  // the product and the rounding fit in 31 bits
        t.mullo(d, dist, entry);
        t.add(d, d, t.constant(8191));
        t.sari(d, d, 14);
        return;
    }
    // 64-bit products; the low 32 bits of the shifted sum are bits 14..45 of it.
    const Address round = t.laneConstant({8191, 0, 8191, 0, 8191, 0, 8191, 0});
    const Xmm even = t.temp(3), odd = t.temp(5);
    t.muldq(even, dist, entry);
    t.addq(even, even, round);
    t.shrqi(even, even, 14);
    t.shrqi(odd, dist, 32);
    t.shrqi(entry, entry, 32);
    t.muldq(odd, odd, entry);
    t.addq(odd, odd, round);
    t.shrqi(odd, odd, 14);
    t.shlqi(odd, odd, 32);
    t.blendLanes(d, even, odd, 0xAA);
}

bool emitTrig(VectorTranslator& t, Op op) {
    const Xmm x = registerOf(t, t.acc, -1, t.temp(0));
    const Xmm index = t.temp(1), entry = t.temp(2);
    if (op == Op::FnCos || op == Op::FnSin) {
        if (op == Op::FnSin) {
            t.sub(index, x, t.constant(256));
            t.abs(index, index);
        } else {
            t.abs(index, x);
        }
        t.and_(index, index, t.constant(1023));
        sineEntries(t, t.accReg(), index, 5);
        t.accComputed({-512, 512});
        return true;
    }
    // tan: (sine * 1024) / cosine toward zero, 0 where the cosine entry is 0.
    t.abs(index, x);
    t.and_(index, index, t.constant(1023));
    sineEntries(t, entry, index, 0);
    t.sub(t.temp(3), x, t.constant(256));
    t.abs(t.temp(3), t.temp(3));
    t.and_(t.temp(3), t.temp(3), t.constant(1023));
    t.gather(t.temp(4), kState, t.temp(3), 2, kSine, t.temp(5));
    t.shli(t.temp(4), t.temp(4), 16);
    t.sari(t.temp(0), t.temp(4), 6);  // the sine entry times 1024
    t.vload(t.temp(1), entry);
    divideLanes(t, t.accReg(), t.temp(0), t.temp(1), {-(1 << 24), 1 << 24}, {-16384, 16384}, false);
    t.accComputed();
    return true;
}

// Not folded: the tables are not part of what translation knows.
bool emitPolarComponent(VectorTranslator& t, bool y) {
    const Arguments a = popArguments(t, 2);
    const Range distRange = a.value[1].range;
    const Xmm dir = argumentRegister(t, a, 0, t.temp(0));
    const Xmm dist = argumentRegister(t, a, 1, t.temp(1));
    polarComponent(t, t.temp(2), dir, dist, y, distRange);
    t.vload(t.accReg(), t.temp(2));
    const int64_t m = magnitudeOf(distRange);
    t.accComputed(m < (int64_t{1} << 31) ? rangeOf(-m, m) : kFullRange);
    return true;
}

bool emitC2m(VectorTranslator& t) {
    const Arguments a = popArguments(t, 2);
    const Range hRange = a.value[0].range, vRange = a.value[1].range;
    const Xmm h = argumentRegister(t, a, 0, t.temp(0));
    const Xmm v = argumentRegister(t, a, 1, t.temp(1));
    polarLength(t, t.accReg(), h, v, hRange, vRange);
    t.accComputed(magnitudeRange(std::max(magnitudeOf(hRange), magnitudeOf(vRange))));
    return true;
}

// c2d(x, y): the angle, negated below the x axis.
bool emitC2d(VectorTranslator& t) {
    const Arguments a = popArguments(t, 2);
    const Xmm h = argumentRegister(t, a, 0, t.temp(0));
    const Xmm v = argumentRegister(t, a, 1, t.temp(1));
    t.sari(t.temp(2), v, 31);
    t.vstore(ptr[kWork + kScratchOffset + 2 * kSlot], t.temp(2));
    polarAngle(t, t.accReg(), h, v);
    t.vload(t.temp(2), ptr[kWork + kScratchOffset + 2 * kSlot]);
    t.xor_(t.accReg(), t.accReg(), t.temp(2));
    t.sub(t.accReg(), t.accReg(), t.temp(2));
    t.accComputed({-512, 512});
    return true;
}

namespace {

// The largest h and v that m and d see in the frame.
Range columnOffsets(const VectorTranslator& t, int32_t centre) {
    return rangeOf(int64_t{t.f.left} - centre, int64_t{t.f.right} - 1 - centre);
}
Range rowOffsets(const VectorTranslator& t, int64_t centre) {
    return rangeOf(int64_t{t.f.top} - centre, int64_t{t.f.bottom} - 1 - centre);
}

}  // namespace

bool emitPolarValue(VectorTranslator& t, bool direction) {
    t.pushAcc();
    if (direction) {
        t.acc = {Place::Lazy, kLazyD, -1, -1, {-512, 512}};
        return true;
    }
    const int32_t width = wrap::sub(t.f.right, t.f.left);
    const int32_t height = wrap::sub(t.f.bottom, t.f.top);
    const Range h = columnOffsets(t, polar_detail::ceilHalf(width));
    const Range v = rowOffsets(t, int64_t{polar_detail::floorHalf(height)} + 1);
    t.acc = {Place::Lazy, kLazyM, -1, -1, magnitudeRange(std::max(magnitudeOf(h), magnitudeOf(v)))};
    return true;
}

// sqr: the single-precision root, truncated, is within one of the integer root; one step down
// where its square is too large and one up where the next square still fits make it exact.
bool emitSquareRoot(VectorTranslator& t) {
    if (t.acc.place == Place::Known) {
        t.foldArguments(static_cast<uint8_t>(Op::FnSqr), 1, 0);
        return true;
    }
    const Range in = t.acc.range;
    const Xmm x = registerOf(t, t.acc, -1, t.temp(0));
    const Xmm y = t.temp(1), square = t.temp(2), biased = t.temp(3);
    t.cvtdq2ps(y, x);
    t.sqrtps(y, y);
    t.cvttps2dq(y, y);
    t.xor_(biased, x, t.constant(kMin));  // unsigned comparisons with x
    t.mullo(square, y, y);
    t.xor_(square, square, t.constant(kMin));
    t.cmpgt(square, square, biased);  // all ones (-1) where y * y > x
    t.add(y, y, square);
    t.add(t.temp(4), y, t.constant(1));
    t.mullo(square, t.temp(4), t.temp(4));
    t.xor_(square, square, t.constant(kMin));
    t.cmpgt(square, square, biased);
    t.andnot(square, square, t.constant(1));  // 1 where (y + 1)^2 still fits
    t.add(y, y, square);
    t.cmpgt(t.temp(4), x, t.constant(1));  // x <= 1 (negative x too) gives x
    t.select(t.accReg(), x, y, t.temp(4));
    t.accComputed(in.lo >= 0 ? rangeOf(0, in.hi > 46340 ? 46340 : in.hi) : rangeOf(in.lo, 46340));
    return true;
}

void emitPolarRowValues(VectorTranslator& t) {
    const int32_t height = wrap::sub(t.f.bottom, t.f.top);
    const int32_t half = polar_detail::floorHalf(height);
    if (t.step.polarM) {
        t.mov(eax, dword[kState + kRow]);
        t.sub(eax, wrap::add(half, 1));
        t.broadcast(t.temp(0), eax);
        t.vstore(ptr[kWork + kPolarMRowOffset], t.temp(0));
    }
    if (t.step.polarD) {  // k = row - (H / 2 - even), counted downward; d uses -k and k's sign
        const int32_t even = (height & 1) == 0 ? 1 : 0;
        t.mov(eax, dword[kState + kRow]);
        t.sub(eax, wrap::sub(half, even));
        t.mov(ecx, eax);
        t.neg(ecx);
        t.broadcast(t.temp(0), ecx);
        t.vstore(ptr[kWork + kPolarDRowOffset], t.temp(0));
        t.sar(eax, 31);
        t.not_(eax);  // all ones where k >= 0: there d is -theta
        t.broadcast(t.temp(0), eax);
        t.vstore(ptr[kWork + kPolarDSignOffset], t.temp(0));
    }
}

void emitStepValues(VectorTranslator& t) {
    t.mins(t.temp(0), t.v(kXRaw), t.constant(wrap::sub(t.f.right, 1)));
    t.vstore(ptr[kWork + kXOffset], t.temp(0));
    const int32_t width = wrap::sub(t.f.right, t.f.left);
    const int32_t height = wrap::sub(t.f.bottom, t.f.top);
    if (t.step.polarM) {
        const int32_t centre = polar_detail::ceilHalf(width);
        t.sub(t.temp(0), t.temp(0), t.constant(centre));
        t.vload(t.temp(1), ptr[kWork + kPolarMRowOffset]);
        polarLength(t, t.accReg(), t.temp(0), t.temp(1), columnOffsets(t, centre),
                    rowOffsets(t, int64_t{polar_detail::floorHalf(height)} + 1));
        t.vstore(ptr[kWork + kPolarMOffset], t.accReg());
    }
    if (t.step.polarD) {
        t.vload(t.temp(0), ptr[kWork + kXOffset]);
        t.sub(t.temp(0), t.temp(0), t.constant(polar_detail::floorHalf(width)));
        t.vload(t.temp(1), ptr[kWork + kPolarDRowOffset]);
        polarAngle(t, t.accReg(), t.temp(0), t.temp(1));
        t.vload(t.temp(1), ptr[kWork + kPolarDSignOffset]);
        t.xor_(t.accReg(), t.accReg(), t.temp(1));
        t.sub(t.accReg(), t.accReg(), t.temp(1));
        t.vstore(ptr[kWork + kPolarDOffset], t.accReg());
    }
    if (t.step.window) emitWindow(t);
}

}  // namespace x86::vec
