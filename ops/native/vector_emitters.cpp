// The table of vector emitters, one per instruction of a decoded program as the scalar table
// has them, and the rows that are a few instructions each: values, clamps, the sequence and the
// conditional, the slider and cell reads. Rows with no vector form answer false.
#include "ops/native/vector_emitters.h"

#include <algorithm>
#include <utility>

#include "ops/functions.h"
#include "ops/native/vector_lazy.h"
#include "ops/polar.h"
#include "ops/sampling.h"

namespace x86::vec {

using namespace Xbyak::util;

// Bounds are computed in 64 bits so that an overflow shows here instead of wrapping. Negating a
// range that starts at -2147483648 gives an upper bound of 2147483648, and since such a lane
// wraps, the full range is the answer that still holds. Crossed bounds, as from an empty span,
// also give the full range.
Range rangeOf(int64_t lo, int64_t hi) {
    if (lo > hi || lo < INT32_MIN || hi > INT32_MAX) return kFullRange;
    return {lo, hi};
}

// The register returned may be the value's own, so callers treat it as read-only unless they mean
// to replace the value; `temp` is written only when the value is not in a register already.
Xmm registerOf(VectorTranslator& t, const VValue& v, int position, const Xmm& temp) {
    if (inVectorRegister(v, position)) return position < 0 ? t.accReg() : t.v(position);
    t.loadValue(temp, v, position);
    return temp;
}

// Only the translator's bookkeeping changes: no code is emitted. With depth 5 and n = 3, arguments
// 0 and 1 are stack positions 3 and 4, argument 2 is the accumulator, and depth becomes 3. The
// popped positions keep their contents only until something is pushed over them, so read the
// arguments first.
Arguments popArguments(VectorTranslator& t, int n) {
    Arguments a{};
    a.count = n;
    for (int k = 0; k + 1 < n; ++k) {
        a.position[k] = t.depth - (n - 1) + k;
        a.value[k] = t.stack[static_cast<size_t>(a.position[k])];
    }
    a.position[n - 1] = -1;
    a.value[n - 1] = t.acc;
    t.depth -= n - 1;
    return a;
}

Xmm argumentRegister(VectorTranslator& t, const Arguments& a, int k, const Xmm& temp) {
    return registerOf(t, a.value[k], a.position[k], temp);
}

VectorTranslator::Source argumentSource(VectorTranslator& t, const Arguments& a, int k,
                                        const Xmm& temp) {
    return t.sourceOf(a.value[k], a.position[k], temp);
}

// Counts must stay in 0..31: beyond that the AVX2 shifts give 0 while the scalar shifts use the
// count modulo 32, and the two forms would differ.
void shiftLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& counts, bool left) {
    if (t.wide()) {
        if (left) {
            t.shlv(d, a, counts);
        } else {
            t.shrv(d, a, counts);
        }
        return;
    }
    // Both vectors go to memory first, one slot apart, so d may be the same register as a or
    // counts. The loop overwrites eax and ecx.
    t.vstore(ptr[kWork + kScratchOffset], a);
    t.vstore(ptr[kWork + kScratchOffset + kSlot], counts);
    for (int k = 0; k < t.lanes; ++k) {
        t.mov(eax, dword[kWork + kScratchOffset + 4 * k]);
        t.mov(ecx, dword[kWork + kScratchOffset + kSlot + 4 * k]);
        if (left) {
            t.shl(eax, cl);
        } else {
            t.shr(eax, cl);
        }
        t.mov(dword[kWork + kScratchOffset + 4 * k], eax);
    }
    t.vload(d, ptr[kWork + kScratchOffset]);
}

void byteOfPixels(VectorTranslator& t, const Xmm& d, const Xmm& pixels, int z) {
    if (z == 0) {
        t.and_(d, pixels, t.constant(255));
    } else if (z == 3) {
        // A logical shift by 24 already leaves zeros above the byte, so the top byte needs no
        // mask.
        t.shri(d, pixels, 24);
    } else {
        t.shri(d, pixels, 8 * z);
        t.and_(d, d, t.constant(255));
    }
}

void byteOfPixelsAt(VectorTranslator& t, const Xmm& d, const Xmm& pixels, const Xmm& z) {
    // Byte number to bit count: z = 2 becomes 16, and the largest, 24, is within what shiftLanes
    // accepts.
    t.shli(z, z, 3);
    shiftLanes(t, d, pixels, z, false);
    t.and_(d, d, t.constant(255));
}

namespace {

// Pushes the old accumulator and only describes the new value; no load of it is emitted here. The
// kind tells which value to load later: 0..3 is a byte of the source pixel, kLazyX is x.
void lazyValue(VectorTranslator& t, int32_t kind, Range range) {
    t.pushAcc();
    t.acc = {Place::Lazy, kind, -1, -1, range};
}

// One operand, the accumulator: `code` gets it in a register and leaves the result in register 0.
template <typename Code>
void unary(VectorTranslator& t, Op op, bool pure, Range range, Code code) {
    // A known operand is folded while translating, but only when the result depends on nothing
    // read at run time. Otherwise `code` runs, and its operand may be the accumulator's own
    // register, so it must finish reading the operand before writing the result.
    if (pure && t.acc.place == Place::Known) {
        t.foldArguments(static_cast<uint8_t>(op), 1, 0);
        return;
    }
    const Xmm a = registerOf(t, t.acc, -1, t.temp(0));
    code(a);
    t.accComputed(range);
}

// A table read of 32-bit entries at `offset` in the state, 0 outside 0..last.
bool tableRead(VectorTranslator& t, Op op, uint32_t last, int offset) {
    unary(t, op, op == Op::FnCtl, {INT32_MIN, INT32_MAX}, [&](const Xmm& i) {
        // The minimum is unsigned, so one comparison rejects both ends. With last = 7, index -1
        // counts as 4294967295, is clamped to 7, differs from the original and gets a zero mask.
        // The clamp also keeps the gather inside the table for lanes whose result is then masked
        // away.
        t.minu(t.temp(1), i, t.constant(static_cast<int32_t>(last)));
        t.cmpeq(t.temp(2), t.temp(1), i);  // inside the table
        t.gather(t.temp(3), kState, t.temp(1), 4, offset, t.temp(4));
        t.and_(t.accReg(), t.temp(3), t.temp(2));
    });
    // A folded result is left as foldArguments made it; only a value read at run time needs the
    // slider's range.
    if (op == Op::FnCtl && t.acc.place == Place::Computed) t.acc.range = {0, 255};
    return true;
}

constexpr int at(size_t offset) {
    return static_cast<int>(offset);
}

// clang-format off
#define TINCTOR_EMITTER(name) \
    bool name([[maybe_unused]] VectorTranslator& t, [[maybe_unused]] int32_t operand)
#define TINCTOR_CONSTANT(name, expr) \
    TINCTOR_EMITTER(name) { t.pushAcc(); t.setAcc(expr); return true; }
// z is the byte's position in the pixel: 0 for the lowest eight bits, 3 for the highest.
#define TINCTOR_BYTE(name, z) \
    TINCTOR_EMITTER(name) { lazyValue(t, (z), {0, 255}); return true; }
// One such instruction in a program is enough to leave it without vector code.
#define TINCTOR_NONE(name) TINCTOR_EMITTER(name) { return false; }
#define TINCTOR_BINARY_EMITTER(name) \
    TINCTOR_EMITTER(name) { return emitVectorBinary(t, Op::name, false, operand); }
// An alias for an emitter defined above it: both table entries hold the same function.
#define TINCTOR_SAME(name, as) constexpr VectorEmitter name = as;
// clang-format on

namespace emit {

TINCTOR_EMITTER(VarX) {
    // The last x is right - 1. If right equals left the bounds cross and rangeOf falls back to the
    // full range.
    lazyValue(t, kLazyX, rangeOf(t.f.left, int64_t{t.f.right} - 1));
    return true;
}
// Values fixed for the translation are known operands, so operators that use them can be folded as
// well. A change of any of them in the state needs new code.
TINCTOR_CONSTANT(VarXmin, t.f.left)
TINCTOR_CONSTANT(VarXmax, t.f.right)
TINCTOR_SAME(VarXUpper, VarXmax)
TINCTOR_EMITTER(VarY) {
    t.pushAcc();
    // y runs against the row number: with bottom = 100, row 0 gives 99 and row 99 gives 0. The row
    // is read from the state at run time, so the same code serves every row, and one broadcast
    // does for all lanes.
    t.mov(eax, wrap::sub(t.f.bottom, 1));
    t.sub(eax, dword[kState + at(offsetof(FilterState, row))]);
    t.broadcast(t.accReg(), eax);
    t.accComputed(rangeOf(0, int64_t{t.f.bottom} - t.f.top - 1));
    return true;
}
TINCTOR_CONSTANT(VarYmin, t.f.top)
TINCTOR_CONSTANT(VarYmax, t.f.bottom)
TINCTOR_SAME(VarYUpper, VarYmax)
TINCTOR_CONSTANT(VarP, t.channel)
TINCTOR_CONSTANT(VarPmin, t.f.channelMin)
TINCTOR_CONSTANT(VarPmax, t.f.channelMax)
TINCTOR_SAME(VarPUpper, VarPmax)
TINCTOR_EMITTER(VarT) {
    t.pushAcc();
    // The frame number is read at run time, unlike its limits below, which are folded into the
    // code.
    t.mov(eax, dword[kState + at(offsetof(FilterState, frame))]);
    t.broadcast(t.accReg(), eax);
    t.accComputed();
    return true;
}
TINCTOR_CONSTANT(VarTmin, t.f.frameMin)
TINCTOR_CONSTANT(VarTmax, t.f.frameMax)
TINCTOR_SAME(VarTotal, VarTmax)
TINCTOR_SAME(VarTUpper, VarTmax)
TINCTOR_BYTE(SrcA0, 3)
TINCTOR_BYTE(SrcR0, 2)
TINCTOR_BYTE(SrcG0, 1)
TINCTOR_BYTE(SrcB0, 0)
TINCTOR_BYTE(SrcC0, sampling_detail::clampChannel(t.channel))
TINCTOR_SAME(SrcA1, SrcA0)
TINCTOR_SAME(SrcR1, SrcR0)
TINCTOR_SAME(SrcG1, SrcG0)
TINCTOR_SAME(SrcB1, SrcB0)
TINCTOR_SAME(SrcC1, SrcC0)
TINCTOR_CONSTANT(Number, operand)
TINCTOR_CONSTANT(Const255, 255)
TINCTOR_CONSTANT(ConstDmin, -512)
TINCTOR_CONSTANT(ConstMmin, 0)
TINCTOR_CONSTANT(ConstDmax, 512)
TINCTOR_EMITTER(PolarD) {
    return emitPolarValue(t, true);
}
TINCTOR_CONSTANT(PolarDiag, t.f.diagonal)
TINCTOR_EMITTER(PolarM) {
    return emitPolarValue(t, false);
}
TINCTOR_EMITTER(LumaI0) {
    // The range agrees with a weighted sum of bytes divided by 256 and rounded down: the weights
    // add up to 255, and 255 * 255 / 256 gives 254.
    return emitLuma(t, 76, 150, 29, {0, 254});
}
TINCTOR_EMITTER(ChromaU0) {
    // The bounds follow from weights that total 56 on each side of zero: 56 * 255 = 14280 gives 55
    // over 256 rounded down, and -14280 gives -56.
    return emitLuma(t, -19, -37, 56, {-56, 55});
}
TINCTOR_EMITTER(ChromaV0) {
    return emitLuma(t, 78, -65, -13, {-78, 77});
}
TINCTOR_SAME(LumaI1, LumaI0)
TINCTOR_SAME(ChromaU1, ChromaU0)
TINCTOR_SAME(ChromaV1, ChromaV0)
TINCTOR_CONSTANT(VarDebug, 0)

TINCTOR_EMITTER(Negate) {
    // The range is taken before unary replaces the accumulator. It is mirrored, so 3..10 becomes
    // -10..-3.
    const Range r = t.acc.range;
    unary(t, Op::Negate, true, rangeOf(-r.hi, -r.lo), [&](const Xmm& a) {
        t.vzero(t.temp(1));
        t.sub(t.accReg(), t.temp(1), a);
    });
    return true;
}
TINCTOR_EMITTER(OpNot) {
    unary(t, Op::OpNot, true, {0, 1}, [&](const Xmm& a) {
        t.vzero(t.temp(1));
        t.cmpeq(t.accReg(), a, t.temp(1));
        // The comparison leaves all ones in a true lane; the shift turns that into 1.
        t.shri(t.accReg(), t.accReg(), 31);
    });
    return true;
}
TINCTOR_EMITTER(OpCompl) {
    const Range r = t.acc.range;
    // The complement of a is -1 - a, so a range of 0..255 becomes -256..-1.
    unary(t, Op::OpCompl, true, rangeOf(-1 - r.hi, -1 - r.lo), [&](const Xmm& a) {
        t.vones(t.temp(1));
        t.xor_(t.accReg(), a, t.temp(1));
    });
    return true;
}
TINCTOR_EMITTER(FnAbs) {
    const Range r = t.acc.range;
    const int64_t m = magnitudeOf(r);
    // A range that crosses zero starts at 0: -5..3 gives 0..5, while -8..-2 gives 2..8. The
    // absolute value of -2147483648 is itself in 32 bits, and its magnitude of 2^31 makes rangeOf
    // answer with the full range.
    const Range result = r.lo >= 0 ? r : rangeOf(r.hi < 0 ? -r.hi : 0, m);
    unary(t, Op::FnAbs, true, result, [&](const Xmm& a) { t.abs(t.accReg(), a); });
    return true;
}
TINCTOR_EMITTER(FnCtl) {
    return tableRead(t, Op::FnCtl, 7, at(offsetof(FilterState, ctl)));
}
TINCTOR_EMITTER(FnGet) {
    return tableRead(t, Op::FnGet, 255, at(offsetof(FilterState, cells)));
}
TINCTOR_EMITTER(FnSqr) {
    return emitSquareRoot(t);
}
TINCTOR_EMITTER(FnTan) {
    return emitTrig(t, Op::FnTan);
}
TINCTOR_EMITTER(FnSin) {
    return emitTrig(t, Op::FnSin);
}
TINCTOR_EMITTER(FnCos) {
    return emitTrig(t, Op::FnCos);
}

TINCTOR_BINARY_EMITTER(OpAdd)
TINCTOR_BINARY_EMITTER(OpSub)
TINCTOR_BINARY_EMITTER(OpMul)
TINCTOR_BINARY_EMITTER(OpDiv)
TINCTOR_BINARY_EMITTER(OpMod)
TINCTOR_BINARY_EMITTER(OpLogAnd)
TINCTOR_BINARY_EMITTER(OpLogOr)
TINCTOR_BINARY_EMITTER(OpAnd)
TINCTOR_BINARY_EMITTER(OpOr)
TINCTOR_BINARY_EMITTER(OpXor)
TINCTOR_BINARY_EMITTER(OpShl)
TINCTOR_BINARY_EMITTER(OpShr)
TINCTOR_BINARY_EMITTER(OpEq)
TINCTOR_BINARY_EMITTER(OpNe)
TINCTOR_BINARY_EMITTER(OpLt)
TINCTOR_BINARY_EMITTER(OpLe)
TINCTOR_BINARY_EMITTER(OpGt)
TINCTOR_BINARY_EMITTER(OpGe)
// The left operand's value is dropped; the right operand's code pushes it again.
TINCTOR_EMITTER(OpComma) {
    --t.depth;
    const VValue l = t.stack[static_cast<size_t>(t.depth)];
    // A computed value has to move from its stack slot into the accumulator's register; a known or
    // lazy one is only a description and is copied. The number is restored after accComputed
    // because the value is still the same one.
    if (l.place == Place::Computed) {
        t.loadSlot(t.accReg(), t.depth);
        t.accComputed(l.range);
        t.acc.number = l.number;
    } else {
        t.acc = l;
    }
    return true;
}
// Condition, first branch, second branch (the accumulator).
TINCTOR_EMITTER(OpCond) {
    const Arguments a = popArguments(t, 3);
    const VValue& condition = a.value[0];
    // A known condition picks its branch while translating. For 0 the second branch is the
    // accumulator already, and popArguments has dropped the other two.
    if (condition.place == Place::Known) {
        if (condition.value == 0) return true;  // the accumulator stays
        if (a.value[1].place == Place::Computed) {
            t.loadValue(t.accReg(), a.value[1], a.position[1]);
            t.accComputed(a.value[1].range);
            t.acc.number = a.value[1].number;
        } else {
            t.acc = a.value[1];
        }
        return true;
    }
    // Both branches have been computed in every lane by now, and the condition only selects
    // between them. The result can come from either, so its range spans both: 0..10 and -5..3 give
    // -5..10.
    const Range r1 = a.value[1].range, r2 = a.value[2].range;
    const Xmm k = argumentRegister(t, a, 0, t.temp(0));
    t.vzero(t.temp(2));
    t.cmpeq(t.temp(2), k, t.temp(2));  // where the condition is 0: the second branch
    const Xmm first = argumentRegister(t, a, 1, t.temp(1));
    const auto second = argumentSource(t, a, 2, t.temp(3));
    t.select(t.accReg(), first, second.operand(), t.temp(2));
    t.accComputed(rangeOf(std::min(r1.lo, r2.lo), std::max(r1.hi, r2.hi)));
    return true;
}

// min, max: one instruction each.
template <void (VectorAssembler::*op)(const Xmm&, const Xmm&, const Operand&), bool smaller>
bool extreme(VectorTranslator& t, Op row) {
    if (t.argumentsKnown(2)) {
        t.foldArguments(static_cast<uint8_t>(row), 2, 0);
        return true;
    }
    const Arguments a = popArguments(t, 2);
    const Range r0 = a.value[0].range, r1 = a.value[1].range;
    const Xmm x = argumentRegister(t, a, 0, t.temp(0));
    const auto y = argumentSource(t, a, 1, t.temp(1));
    (t.*op)(t.accReg(), x, y.operand());
    // Each bound is the minimum or maximum of the operands' bounds. For 0..10 and 5..20, min gives
    // 0..10 and max gives 5..20.
    t.accComputed(smaller ? rangeOf(std::min(r0.lo, r1.lo), std::min(r0.hi, r1.hi))
                          : rangeOf(std::max(r0.lo, r1.lo), std::max(r0.hi, r1.hi)));
    return true;
}
TINCTOR_EMITTER(FnMin) {
    return extreme<&VectorAssembler::mins, true>(t, Op::FnMin);
}
TINCTOR_EMITTER(FnMax) {
    return extreme<&VectorAssembler::maxs, false>(t, Op::FnMax);
}
TINCTOR_EMITTER(FnDif) {
    if (t.argumentsKnown(2)) {
        t.foldArguments(static_cast<uint8_t>(Op::FnDif), 2, 0);
        return true;
    }
    const Arguments a = popArguments(t, 2);
    const Xmm b = argumentRegister(t, a, 1, t.temp(1));
    const auto x = argumentSource(t, a, 0, t.temp(0));
    // The operands are swapped, which the absolute value hides: 3 and 10 give 7 either way, also
    // when the difference wraps. A wrapped difference is why no range is recorded.
    t.sub(t.accReg(), b, x.operand());
    t.abs(t.accReg(), t.accReg());
    t.accComputed();
    return true;
}
// map(i, n): entry n (clamped to 0..255) of map i, 0 for i outside 0..3.
TINCTOR_EMITTER(FnMap) {
    const Arguments a = popArguments(t, 2);
    const int maps = at(offsetof(FilterState, mapTable));
    const Xmm n = argumentRegister(t, a, 1, t.temp(1));
    // The clamp is signed, so -5 becomes entry 0 and 300 becomes entry 255.
    t.maxs(t.temp(2), n, t.constant(0));
    t.mins(t.temp(2), t.temp(2), t.constant(255));
    if (a.value[0].place == Place::Known) {
        const int32_t i = a.value[0].value;
        if (i < 0 || i > 3) {
            t.setAcc(0);
            return true;
        }
        // A dword at an entry near the table's end reaches into the next table of the state.
        t.gather(t.temp(3), kState, t.temp(2), 1, maps + 256 * i, t.temp(4));
        // The gather loads four bytes for each lane; the wanted entry is the lowest.
        t.and_(t.accReg(), t.temp(3), t.constant(255));
    } else {
        const Xmm i = argumentRegister(t, a, 0, t.temp(0));
        // As in tableRead, the unsigned clamp lets one comparison reject negative and large map
        // numbers. Each map takes 256 bytes, so map 2 with entry 10 is read at offset 2 * 256 + 10
        // = 522. The offset must be added before the gather, which takes temp 4 as scratch.
        t.minu(t.temp(4), i, t.constant(3));
        t.cmpeq(t.temp(5), t.temp(4), i);  // a map
        t.shli(t.temp(4), t.temp(4), 8);
        t.add(t.temp(2), t.temp(2), t.temp(4));
        t.gather(t.temp(3), kState, t.temp(2), 1, maps, t.temp(4));
        t.and_(t.temp(3), t.temp(3), t.constant(255));
        t.and_(t.accReg(), t.temp(3), t.temp(5));
    }
    t.accComputed({0, 255});
    return true;
}
TINCTOR_NONE(FnPut)
TINCTOR_EMITTER(FnRnd) {
    return emitRandom(t);
}
TINCTOR_EMITTER(FnC2m) {
    return emitC2m(t);
}
TINCTOR_EMITTER(FnC2d) {
    return emitC2d(t);
}
TINCTOR_EMITTER(FnR2y) {
    return emitPolarComponent(t, true);
}
TINCTOR_EMITTER(FnR2x) {
    return emitPolarComponent(t, false);
}
// add(a, b, c): the smaller of a + b and c; sub(a, b, c): the larger of a - b and c.
template <bool sum>
bool bounded(VectorTranslator& t, Op row) {
    if (t.argumentsKnown(3)) {
        t.foldArguments(static_cast<uint8_t>(row), 3, 0);
        return true;
    }
    const Arguments a = popArguments(t, 3);
    const Xmm x = argumentRegister(t, a, 0, t.temp(0));
    const auto y = argumentSource(t, a, 1, t.temp(1));
    if (sum) {
        t.add(t.temp(2), x, y.operand());
    } else {
        t.sub(t.temp(2), x, y.operand());
    }
    // The bound is applied after the sum or difference has wrapped to 32 bits: 200 + 100 bounded
    // by 255 gives 255, but 2147483647 + 1 becomes -2147483648 and stays below the bound. So no
    // range is claimed.
    const auto c = argumentSource(t, a, 2, t.temp(3));
    if (sum) {
        t.mins(t.accReg(), t.temp(2), c.operand());
    } else {
        t.maxs(t.accReg(), t.temp(2), c.operand());
    }
    t.accComputed();
    return true;
}
TINCTOR_EMITTER(FnAdd) {
    return bounded<true>(t, Op::FnAdd);
}
TINCTOR_EMITTER(FnSub) {
    return bounded<false>(t, Op::FnSub);
}
// val(i, a, b): slider i scaled onto a..b, or onto b..a mirrored; a for i outside 0..7.
TINCTOR_EMITTER(FnVal) {
    if (t.argumentsKnown(3)) {
        t.foldArguments(static_cast<uint8_t>(Op::FnVal), 3, 0);
        return true;
    }
    const Arguments args = popArguments(t, 3);
    const Xmm a = argumentRegister(t, args, 1, t.temp(0));
    const Xmm b = argumentRegister(t, args, 2, t.temp(1));
    Xmm control = t.temp(2);
    if (args.value[0].place == Place::Known) {
        const int32_t i = args.value[0].value;
        // A known slider number is settled here: outside 0..7 the result is a, with a's range;
        // inside, the slider's value becomes a constant in the code.
        if (i < 0 || i > 7) {
            t.vload(t.accReg(), a);
            t.accComputed(args.value[1].range);
            return true;
        }
        t.vconst(control, t.f.ctl[i]);
    } else {
        const Xmm i = argumentRegister(t, args, 0, t.temp(3));
        // The mask of valid sliders is made before the gather, since i may be in temp 3, which the
        // gather uses as scratch.
        t.minu(t.temp(4), i, t.constant(7));
        t.cmpeq(t.temp(5), t.temp(4), i);  // a slider
        t.gather(control, kState, t.temp(4), 4, at(offsetof(FilterState, ctl)), t.temp(3));
        t.and_(control, control, t.temp(5));
        t.vones(t.temp(4));
        t.xor_(t.temp(5), t.temp(5), t.temp(4));  // outside: the result is a
        // The arithmetic below needs all six temps, so the mask waits in the workspace until the
        // last select.
        t.vstore(ptr[kWork + kScratchOffset], t.temp(5));
    }
    // Rising: a + ((b - a + 1) * control >> 8); falling: a - ((a - b + 1) * control >> 8).
    t.sub(t.temp(3), b, a);
    // Adding 1 to the span lets a slider at 255 reach b: for 0..100, 101 * 255 >> 8 = 100, and a
    // slider at 128 gives 101 * 128 >> 8 = 50.
    t.add(t.temp(3), t.temp(3), t.constant(1));
    t.mullo(t.temp(3), t.temp(3), control);
    t.shri(t.temp(3), t.temp(3), 8);
    t.add(t.temp(3), a, t.temp(3));
    t.sub(t.temp(4), a, b);
    t.add(t.temp(4), t.temp(4), t.constant(1));
    t.mullo(t.temp(4), t.temp(4), control);
    t.shri(t.temp(4), t.temp(4), 8);
    t.sub(t.temp(4), a, t.temp(4));
    // Both directions were computed in every lane; the logical shift makes the wrong one
    // meaningless, and this mask discards it.
    t.cmpgt(t.temp(5), a, b);  // falling where b < a
    t.select(t.temp(3), t.temp(3), t.temp(4), t.temp(5));
    if (args.value[0].place != Place::Known) {
        t.vload(t.temp(5), ptr[kWork + kScratchOffset]);
        t.select(t.temp(3), t.temp(3), a, t.temp(5));
    }
    // The accumulator's register is written last because it may hold b, which is read up to the
    // comparison above.
    t.vload(t.accReg(), t.temp(3));
    t.accComputed();
    return true;
}
TINCTOR_EMITTER(FnSrc0) {
    return emitSample(t);
}
TINCTOR_SAME(FnSrc1, FnSrc0)
TINCTOR_EMITTER(FnRad0) {
    return emitRadial(t, false);
}
TINCTOR_EMITTER(FnRad1) {
    return emitRadial(t, true);
}
// mix(a, b, n, d): (a * (d - n) + b * n) / d, 0 for d = 0 (the division's answer too).
TINCTOR_EMITTER(FnMix) {
    if (t.argumentsKnown(4)) {
        t.foldArguments(static_cast<uint8_t>(Op::FnMix), 4, 0);
        return true;
    }
    const Arguments args = popArguments(t, 4);
    const Xmm d = argumentRegister(t, args, 3, t.temp(1));
    const Xmm n = argumentRegister(t, args, 2, t.temp(0));
    // For a = 10, b = 20, n = 1, d = 4 the sum is 10 * 3 + 20 * 1 = 50, and the division truncates
    // 12.5 to 12.
    t.sub(t.temp(2), d, n);
    const auto a = argumentSource(t, args, 0, t.temp(3));
    t.mullo(t.temp(2), t.temp(2), a.operand());
    const auto b = argumentSource(t, args, 1, t.temp(3));
    t.mullo(t.temp(3), n, b.operand());
    t.add(t.temp(0), t.temp(2), t.temp(3));  // the sum, clear of temps 2..5
    if (args.value[3].place == Place::Known) {
        // The products and their sum may wrap, so the dividend is given the full range. In
        // divideLanes that selects double precision, which is exact for any 32-bit dividend.
        divideByConstant(t, t.accReg(), t.temp(0), args.value[3].value, false, kFullRange);
    } else {
        const Xmm divisor = registerOf(t, args.value[3], args.position[3], t.temp(1));
        divideLanes(t, t.accReg(), t.temp(0), divisor, kFullRange, args.value[3].range, false);
    }
    t.accComputed();
    return true;
}
TINCTOR_NONE(FnScl)
TINCTOR_EMITTER(FnCnv0) {
    return emitConvolve(t);
}
TINCTOR_SAME(FnCnv1, FnCnv0)

TINCTOR_EMITTER(Epilog) {
    // The result is already in the accumulator, so there is nothing to emit.
    return true;
}
TINCTOR_EMITTER(Error) {
    // Answers true, so such an instruction yields 0 without costing the program its vector form.
    t.setAcc(0);
    return true;
}
TINCTOR_SAME(Prolog, Error)  // never decoded

}  // namespace emit

#undef TINCTOR_EMITTER
#undef TINCTOR_CONSTANT
#undef TINCTOR_BYTE
#undef TINCTOR_NONE
#undef TINCTOR_BINARY_EMITTER
#undef TINCTOR_SAME

template <Op op>
bool withLiteral(VectorTranslator& t, int32_t operand) {
    // The fused form carries its right operand as a literal in the instruction, so only the left
    // one comes from the accumulator.
    return emitVectorBinary(t, op, true, operand);
}

template <int op>
constexpr void addFusedEmitter(VectorEmitterTable& table) {
    // Operations without a fused form are skipped at compile time, so kFusedForm is read only
    // where it applies.
    if constexpr (kOperations[op].fusesLiteral)
        table[kFusedForm[op]] = withLiteral<static_cast<Op>(op)>;
}

template <int... ops>
constexpr void addFusedEmitters(VectorEmitterTable& table, std::integer_sequence<int, ops...>) {
    (addFusedEmitter<ops>(table), ...);
}

// Every instruction's emitter, generated from the table of operations as the scalar ones are.
constexpr VectorEmitterTable makeEmitters() {
    VectorEmitterTable table{};
    // Filling the whole table first means that no entry is a null pointer; the operations and then
    // their fused forms overwrite their own places.
    for (VectorEmitter& e : table) e = emit::Error;
#define TINCTOR_OP_EMITTER(op, ...) table[static_cast<int>(Op::op)] = emit::op;
    TINCTOR_OPERATIONS(TINCTOR_OP_EMITTER)
#undef TINCTOR_OP_EMITTER
    addFusedEmitters(table, std::make_integer_sequence<int, kOpCount>{});
    return table;
}

}  // namespace

constexpr VectorEmitterTable kVectorEmitters = makeEmitters();

}  // namespace x86::vec
