// The binary operators in vector code: a row each, with its instructions and the range of its
// result. `l op r` has l below r on the stack and r in the accumulator; a fused form has r as
// its literal.
#include <algorithm>
#include <array>

#include "ops/native/vector_emitters.h"

namespace x86::vec {
namespace {

struct Operands {
    VValue l, r;
    int lPosition, rPosition;  // -1: the accumulator; -2: a literal
};

bool isKnown(const VValue& v) {
    return v.place == Place::Known;
}

// Code of one operator: the result into register 0.
using Code = void (*)(VectorTranslator& t, const Operands& o);
using RangeRule = Range (*)(const Operands& o);

// d = x op y for an instruction that commutes: the operand already in a register goes first.
template <void (VectorAssembler::*op)(const Xmm&, const Xmm&, const Operand&)>
void commuting(VectorTranslator& t, const Operands& o) {
    const bool lFirst = inVectorRegister(o.l, o.lPosition) || !inVectorRegister(o.r, o.rPosition);
    const VValue& first = lFirst ? o.l : o.r;
    const VValue& second = lFirst ? o.r : o.l;
    const Xmm a = registerOf(t, first, lFirst ? o.lPosition : o.rPosition, t.temp(0));
    const auto b = t.sourceOf(second, lFirst ? o.rPosition : o.lPosition, t.temp(1));
    (t.*op)(t.accReg(), a, b.operand());
}

// d = l op r in this order.
template <void (VectorAssembler::*op)(const Xmm&, const Xmm&, const Operand&)>
void ordered(VectorTranslator& t, const Operands& o) {
    const Xmm a = registerOf(t, o.l, o.lPosition, t.temp(0));
    const auto b = t.sourceOf(o.r, o.rPosition, t.temp(1));
    (t.*op)(t.accReg(), a, b.operand());
}

// d = r op l: the comparisons with their operands the other way round.
template <void (VectorAssembler::*op)(const Xmm&, const Xmm&, const Operand&)>
void reversed(VectorTranslator& t, const Operands& o) {
    const Xmm a = registerOf(t, o.r, o.rPosition, t.temp(0));
    const auto b = t.sourceOf(o.l, o.lPosition, t.temp(1));
    (t.*op)(t.accReg(), a, b.operand());
}

// A comparison's mask (all ones where it holds) made into 1 or 0, or its opposite.
void maskToTruth(VectorTranslator& t) {
    t.shri(t.accReg(), t.accReg(), 31);
}
void maskToUntruth(VectorTranslator& t) {
    t.andnot(t.accReg(), t.accReg(), t.constant(1));
}

template <Code mask, bool holds>
void compare(VectorTranslator& t, const Operands& o) {
    mask(t, o);
    if (holds) {
        maskToTruth(t);
    } else {
        maskToUntruth(t);
    }
}

// All ones where the value is 0.
void zeroMask(VectorTranslator& t, const Xmm& d, const VValue& v, int position, const Xmm& temp) {
    const Xmm a = registerOf(t, v, position, temp);
    t.vzero(t.temp(5));
    t.cmpeq(d, a, t.temp(5));
}

template <bool both>
void logical(VectorTranslator& t, const Operands& o) {
    if (isKnown(o.r) || isKnown(o.l)) {  // the other operand decides alone
        const bool lKnown = isKnown(o.l);
        zeroMask(t, t.accReg(), lKnown ? o.r : o.l, lKnown ? o.rPosition : o.lPosition, t.temp(0));
        maskToUntruth(t);
        return;
    }
    zeroMask(t, t.temp(2), o.l, o.lPosition, t.temp(0));
    zeroMask(t, t.temp(3), o.r, o.rPosition, t.temp(1));
    if (both) {
        t.or_(t.accReg(), t.temp(2), t.temp(3));
    } else {
        t.and_(t.accReg(), t.temp(2), t.temp(3));
    }
    maskToUntruth(t);
}

// Shifts take the count mod 32. A literal count is an immediate; counts that vary from lane to
// lane shift each lane by its own (AVX2), or one lane at a time through the workspace (SSE4.1).
template <bool left>
void shift(VectorTranslator& t, const Operands& o) {
    if (isKnown(o.r)) {
        const Xmm a = registerOf(t, o.l, o.lPosition, t.temp(0));
        const int count = o.r.value & 31;
        if (count == 0) {
            t.vload(t.accReg(), a);
        } else if (left) {
            t.shli(t.accReg(), a, count);
        } else {
            t.shri(t.accReg(), a, count);
        }
        return;
    }
    const Xmm a = registerOf(t, o.l, o.lPosition, t.temp(0));
    const Xmm counts = registerOf(t, o.r, o.rPosition, t.temp(1));
    t.and_(t.temp(2), counts, t.constant(31));
    shiftLanes(t, t.accReg(), a, t.temp(2), left);
}

template <bool remainder>
void division(VectorTranslator& t, const Operands& o) {
    const Xmm n = registerOf(t, o.l, o.lPosition, t.temp(0));
    if (isKnown(o.r)) {
        divideByConstant(t, t.accReg(), n, o.r.value, remainder, o.l.range);
        return;
    }
    const Xmm d = registerOf(t, o.r, o.rPosition, t.temp(1));
    divideLanes(t, t.accReg(), n, d, o.l.range, o.r.range, remainder);
}

// ---- Ranges.
Range sumRange(const Operands& o) {
    return rangeOf(o.l.range.lo + o.r.range.lo, o.l.range.hi + o.r.range.hi);
}
Range differenceRange(const Operands& o) {
    return rangeOf(o.l.range.lo - o.r.range.hi, o.l.range.hi - o.r.range.lo);
}
Range productRange(const Operands& o) {
    const Range a = o.l.range, b = o.r.range;
    if (magnitudeOf(a) >= (int64_t{1} << 31) || magnitudeOf(b) >= (int64_t{1} << 31)) {
        return kFullRange;
    }
    const int64_t p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return rangeOf(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
}
Range quotientRange(const Operands& o) {
    const Range r = o.r.range;
    if (isKnown(o.r) && r.lo > 0) return rangeOf(o.l.range.lo / r.lo, o.l.range.hi / r.lo);
    const int64_t m = magnitudeOf(o.l.range);  // |l / r| <= |l|, and 0 for r = 0
    return m < (int64_t{1} << 31) ? rangeOf(-m, m) : kFullRange;
}
Range remainderRange(const Operands& o) {
    const int64_t m = std::min(magnitudeOf(o.r.range), magnitudeOf(o.l.range) + 1);
    if (m >= (int64_t{1} << 31)) return kFullRange;
    return nonNegative(o.l.range) ? rangeOf(0, m - 1 < 0 ? 0 : m - 1) : rangeOf(-(m - 1), m - 1);
}
Range maskRange(const Operands& o) {
    if (nonNegative(o.l.range) && nonNegative(o.r.range)) {
        return rangeOf(0, std::min(o.l.range.hi, o.r.range.hi));
    }
    if (nonNegative(o.l.range)) return rangeOf(0, o.l.range.hi);
    if (nonNegative(o.r.range)) return rangeOf(0, o.r.range.hi);
    return kFullRange;
}
// Both not negative: the result has no bit above the highest of either.
Range bitsRange(const Operands& o) {
    if (!nonNegative(o.l.range) || !nonNegative(o.r.range)) return kFullRange;
    int64_t all = 1;
    while (all <= std::max(o.l.range.hi, o.r.range.hi)) all <<= 1;
    return rangeOf(0, all - 1);
}
Range shlRange(const Operands& o) {
    if (!isKnown(o.r) || !nonNegative(o.l.range)) return kFullRange;
    const int count = o.r.value & 31;
    return rangeOf(o.l.range.lo << count, o.l.range.hi << count);
}
Range shrRange(const Operands& o) {
    if (!isKnown(o.r)) return kFullRange;
    const int count = o.r.value & 31;
    if (nonNegative(o.l.range)) return rangeOf(o.l.range.lo >> count, o.l.range.hi >> count);
    return count == 0 ? kFullRange : rangeOf(0, int64_t{0xffffffff} >> count);
}
Range truthRange(const Operands&) {
    return {0, 1};
}

struct Row {
    Op op;
    Code code;
    RangeRule range;
};

using VA = VectorAssembler;
// clang-format off
constexpr Row kRows[] = {
    {Op::OpAdd,    commuting<&VA::add>,                       sumRange},
    {Op::OpSub,    ordered<&VA::sub>,                         differenceRange},
    {Op::OpMul,    commuting<&VA::mullo>,                     productRange},
    {Op::OpDiv,    division<false>,                           quotientRange},
    {Op::OpMod,    division<true>,                            remainderRange},
    {Op::OpLogAnd, logical<true>,                             truthRange},
    {Op::OpLogOr,  logical<false>,                            truthRange},
    {Op::OpAnd,    commuting<&VA::and_>,                      maskRange},
    {Op::OpOr,     commuting<&VA::or_>,                       bitsRange},
    {Op::OpXor,    commuting<&VA::xor_>,                      bitsRange},
    {Op::OpShl,    shift<true>,                               shlRange},
    {Op::OpShr,    shift<false>,                              shrRange},
    {Op::OpEq,     compare<commuting<&VA::cmpeq>, true>,      truthRange},
    {Op::OpNe,     compare<commuting<&VA::cmpeq>, false>,     truthRange},
    {Op::OpLt,     compare<reversed<&VA::cmpgt>, true>,       truthRange},
    {Op::OpLe,     compare<ordered<&VA::cmpgt>, false>,       truthRange},
    {Op::OpGt,     compare<ordered<&VA::cmpgt>, true>,        truthRange},
    {Op::OpGe,     compare<reversed<&VA::cmpgt>, false>,      truthRange},
};
// clang-format on

constexpr std::array<int8_t, kOpCount> kRowOf = [] {
    std::array<int8_t, kOpCount> rows{};
    for (int8_t& r : rows) r = -1;
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        rows[static_cast<int>(kRows[i].op)] = static_cast<int8_t>(i);
    }
    return rows;
}();

constexpr bool rowsComplete() {
    for (int op = 1; op < kOpCount; ++op) {
        if (kOperations[op].fusesLiteral != (kRowOf[op] >= 0)) return false;
    }
    return true;
}
static_assert(rowsComplete(), "one row for each binary operator");

}  // namespace

bool emitVectorBinary(VectorTranslator& t, Op op, bool fused, int32_t operand) {
    const Row& row = kRows[kRowOf[static_cast<int>(op)]];
    Operands o;
    if (fused) {
        if (t.acc.place == Place::Known) {
            t.foldArguments(kFusedForm[static_cast<int>(op)], 1, operand);
            return true;
        }
        o = {t.acc, {Place::Known, operand, -1, -1, {operand, operand}}, -1, -2};
    } else {
        if (t.argumentsKnown(2)) {
            t.foldArguments(static_cast<uint8_t>(op), 2, 0);
            return true;
        }
        o = {t.stack[static_cast<size_t>(t.depth - 1)], t.acc, t.depth - 1, -1};
        --t.depth;
    }
    const Range range = row.range(o);
    // A literal that decides the result alone (x && 0, x || 7, x % 1) leaves it known.
    if (op == Op::OpLogAnd &&
        ((isKnown(o.r) && o.r.value == 0) || (isKnown(o.l) && o.l.value == 0))) {
        t.setAcc(0);
        return true;
    }
    if (op == Op::OpLogOr &&
        ((isKnown(o.r) && o.r.value != 0) || (isKnown(o.l) && o.l.value != 0))) {
        t.setAcc(1);
        return true;
    }
    row.code(t, o);
    t.accComputed(range);
    return true;
}

}  // namespace x86::vec
