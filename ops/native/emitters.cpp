// The emitters of translated code: one per instruction of a decoded program, named as the
// interpreter's handlers are, in a table indexed like theirs (by opcode and fused form). Each
// makes the code of its instruction for one pixel.
#include "ops/native/emitters.h"

#include <utility>

#include "ops/functions.h"
#include "ops/native/binary_operators.h"
#include "ops/native/form.h"
#include "ops/native/translator.h"
#include "ops/sampling.h"

namespace x86 {
namespace {

// clang-format off
#define TINCTOR_EMITTER(name) \
    void name([[maybe_unused]] Translator& t, [[maybe_unused]] int32_t operand)
#define TINCTOR_CONSTANT(name, expr) TINCTOR_EMITTER(name) { t.pushAcc(); t.setAcc(expr); }
#define TINCTOR_LOAD(name, field) \
    TINCTOR_EMITTER(name) { t.valueFrom([&] { t.mov(eax, dword[kState + (field)]); }); }
#define TINCTOR_BYTE(name, index)                                   \
    TINCTOR_EMITTER(name) {                                         \
        t.singleLoad([&] { t.movzx(eax, byte[kSrc + (index)]); });   \
        t.setRange(0, 255);                                         \
    }
#define TINCTOR_CALL(name, fn, n) TINCTOR_EMITTER(name) { t.callHelper(helper::fn, n); }
#define TINCTOR_BINARY_EMITTER(name) \
    TINCTOR_EMITTER(name) { emitBinary(t, Op::name, false, operand); }
#define TINCTOR_SAME(name, as) constexpr Emitter name = as;
// clang-format on

namespace emit {

TINCTOR_EMITTER(VarX) {
    t.pass.columnRead = true;
    t.singleLoad([&] { t.mov(eax, dword[kState + kColumn]); });
    if (t.rowForm) t.setRange(t.f.left, int64_t{t.f.right} - 1);
}
TINCTOR_CONSTANT(VarXmin, t.f.left)
TINCTOR_CONSTANT(VarXmax, t.f.right)
TINCTOR_SAME(VarXUpper, VarXmax)
TINCTOR_EMITTER(VarY) {
    t.singleLoad([&] {
        t.mov(eax, wrap::sub(t.f.bottom, 1));
        t.sub(eax, dword[kState + kRow]);
    });
    if (t.rowForm) t.setRange(0, int64_t{t.f.bottom} - t.f.top - 1);
}
TINCTOR_CONSTANT(VarYmin, t.f.top)
TINCTOR_CONSTANT(VarYmax, t.f.bottom)
TINCTOR_SAME(VarYUpper, VarYmax)
TINCTOR_CONSTANT(VarP, t.channel)
TINCTOR_CONSTANT(VarPmin, t.f.channelMin)
TINCTOR_CONSTANT(VarPmax, t.f.channelMax)
TINCTOR_SAME(VarPUpper, VarPmax)
TINCTOR_LOAD(VarT, kFrame)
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
TINCTOR_CALL(PolarD, PolarD, 0)
TINCTOR_CONSTANT(PolarDiag, t.f.diagonal)
TINCTOR_EMITTER(PolarM) {
    emitPolarM(t);
}
// Luma and colour differences: weighted sums of the three bytes, shifted (rounding down).
void weighted(Translator& t, int32_t wr, int32_t wg, int32_t wb) {
    t.valueFrom([&] {
        t.movzx(eax, byte[kSrc + 2]);
        t.imul(eax, eax, wr);
        t.movzx(ecx, byte[kSrc + 1]);
        t.imul(ecx, ecx, wg);
        t.add(eax, ecx);
        t.movzx(ecx, byte[kSrc]);
        t.imul(ecx, ecx, wb);
        t.add(eax, ecx);
        t.sar(eax, 8);
    });
}
TINCTOR_EMITTER(LumaI0) {
    weighted(t, 76, 150, 29);
}
TINCTOR_EMITTER(ChromaU0) {
    weighted(t, -19, -37, 56);
}
TINCTOR_EMITTER(ChromaV0) {
    weighted(t, 78, -65, -13);
}
TINCTOR_SAME(LumaI1, LumaI0)
TINCTOR_SAME(ChromaU1, ChromaU0)
TINCTOR_SAME(ChromaV1, ChromaV0)
TINCTOR_CONSTANT(VarDebug, 0)

TINCTOR_EMITTER(Negate) {
    t.unary(Op::Negate, true, [&] { t.neg(eax); });
}
TINCTOR_EMITTER(OpNot) {
    t.unary(Op::OpNot, true, [&] {
        t.test(eax, eax);
        t.sete(al);
        t.movzx(eax, al);
    });
    t.setRange(0, 1);
}
TINCTOR_EMITTER(OpCompl) {
    t.unary(Op::OpCompl, true, [&] { t.not_(eax); });
}
TINCTOR_EMITTER(FnAbs) {
    t.unary(Op::FnAbs, true, [&] { t.absEax(); });
}
// Table reads: indexes outside the table give 0, as the interpreter's functions do.
void indexed(Translator& t, Op op, uint32_t last, int offset) {
    t.unary(op, op == Op::FnCtl, [&] {
        Label outside, done;
        t.cmp(eax, last);
        t.ja(outside, kNear);
        t.mov(eax, dword[kState + kWide * 4 + offset]);
        t.jmp(done, kNear);
        t.L(outside);
        t.xor_(eax, eax);
        t.L(done);
    });
}
TINCTOR_EMITTER(FnCtl) {
    indexed(t, Op::FnCtl, 7, kCtl);
}
TINCTOR_EMITTER(FnGet) {
    indexed(t, Op::FnGet, 255, kCells);
}
// The correctly rounded square root of a 31-bit integer, truncated, is its integer root: no
// square root lies close enough below an integer for the rounding to reach it. The xorps breaks
// cvtsi2sd's merge into xmm0, which would chain every pixel's root to the previous one.
TINCTOR_EMITTER(FnSqr) {
    t.unary(Op::FnSqr, true, [&] {
        Label done;
        t.cmp(eax, 1);
        t.jle(done, kNear);
        t.xorps(xmm0, xmm0);
        t.cvtsi2sd(xmm0, eax);
        t.sqrtsd(xmm0, xmm0);
        t.cvttsd2si(eax, xmm0);
        t.L(done);
    });
}
TINCTOR_CALL(FnTan, FnTan, 1)
TINCTOR_EMITTER(FnSin) {
    t.unary(Op::FnSin, false, [&] {
        t.sub(eax, 256);
        t.trigEntry();
        t.sar(eax, 5);
    });
}
TINCTOR_EMITTER(FnCos) {
    t.unary(Op::FnCos, false, [&] {
        t.trigEntry();
        t.sar(eax, 5);
    });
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
    if (t.stack[t.depth].known) {
        t.setAcc(t.stack[t.depth].value);
    } else {
        t.loadSlot(eax, t.depth);
        t.accInEax();
    }
}
// Condition, first branch, second branch (the accumulator).
TINCTOR_EMITTER(OpCond) {
    const int condition = t.depth - 2;
    const int first = t.depth - 1;
    t.depth -= 2;
    if (t.stack[condition].known) {
        if (t.stack[condition].value == 0) return;
        if (t.stack[first].known) {
            t.setAcc(t.stack[first].value);
        } else {
            t.loadSlot(eax, first);
            t.accInEax();
        }
        return;
    }
    t.accToEax();
    t.loadSlot(ecx, first);
    if (t.inHome(condition)) {
        t.cmp(t.readHome(t.stack[condition].home), 0);
    } else if (t.inRegister(condition)) {
        t.test(slotRegister(condition), slotRegister(condition));
    } else {
        t.cmp(t.slotMemory(condition), 0);
    }
    t.cmovne(eax, ecx);
    t.accInEax();
}

TINCTOR_EMITTER(FnMin) {  // b < a ? b : a
    t.pair(Op::FnMin, [&] {
        t.cmp(eax, ecx);
        t.cmovge(eax, ecx);
    });
}
TINCTOR_EMITTER(FnMax) {  // b > a ? b : a
    t.pair(Op::FnMax, [&] {
        t.cmp(eax, ecx);
        t.cmovle(eax, ecx);
    });
}
TINCTOR_EMITTER(FnDif) {
    t.pair(Op::FnDif, [&] {
        t.sub(eax, ecx);
        t.absEax();
    });
}
TINCTOR_CALL(FnMap, FnMap, 2)
// put(v, i): stores v in cell i when i is a cell, yields v.
TINCTOR_EMITTER(FnPut) {
    const int value = t.depth - 1;
    const Value v = t.stack[value];
    --t.depth;
    if (t.acc.known) {
        const int32_t i = t.acc.value;
        if (i >= 0 && i <= 255) {
            t.loadSlot(ecx, value);
            t.mov(dword[kState + kCells + 4 * i], ecx);
        }
    } else {
        Label outside;
        t.loadSlot(ecx, value);
        t.cmp(eax, 255);
        t.ja(outside, kNear);
        t.mov(dword[kState + kWide * 4 + kCells], ecx);
        t.L(outside);
    }
    if (v.known) {
        t.setAcc(v.value);
    } else {
        t.loadSlot(eax, value);
        t.accInEax();
    }
}
TINCTOR_CALL(FnRnd, FnRnd, 2)
TINCTOR_EMITTER(FnC2m) {
    emitC2m(t);
}
TINCTOR_CALL(FnC2d, FnC2d, 2)
TINCTOR_CALL(FnR2y, FnR2y, 2)
TINCTOR_CALL(FnR2x, FnR2x, 2)
// add(a, b, c): the smaller of a + b and c; sub(a, b, c): the larger of a - b and c.
void bounded(Translator& t, Op op, bool sum) {
    if (t.argumentsKnown(3)) {
        t.foldArguments(code(op), 3, 0);
        return;
    }
    t.accToEax();
    t.loadSlot(ecx, t.depth - 2);
    t.loadSlot(edx, t.depth - 1);
    if (sum) {
        t.add(ecx, edx);
    } else {
        t.sub(ecx, edx);
    }
    t.depth -= 2;
    t.cmp(sum ? ecx : eax, sum ? eax : ecx);
    t.cmovl(eax, ecx);
    t.accInEax();
}
TINCTOR_EMITTER(FnAdd) {
    bounded(t, Op::FnAdd, true);
}
TINCTOR_EMITTER(FnSub) {
    bounded(t, Op::FnSub, false);
}
// Rows that read nothing but their arguments and folded values are folded when all are known.
void pureCall(Translator& t, Op op, Helper fn, int n) {
    if (t.argumentsKnown(n)) {
        t.foldArguments(code(op), n, 0);
        return;
    }
    t.callHelper(fn, n);
}
TINCTOR_EMITTER(FnVal) {
    pureCall(t, Op::FnVal, helper::FnVal, 3);
}
TINCTOR_EMITTER(FnSrc0) {
    emitSample(t);
}
TINCTOR_SAME(FnSrc1, FnSrc0)
TINCTOR_CALL(FnRad0, FnRad0, 3)
TINCTOR_CALL(FnRad1, FnRad1, 3)
TINCTOR_EMITTER(FnMix) {
    pureCall(t, Op::FnMix, helper::FnMix, 4);
}
TINCTOR_EMITTER(FnScl) {
    pureCall(t, Op::FnScl, helper::FnScl, 5);
}
TINCTOR_EMITTER(FnCnv0) {
    emitConvolve(t);
}
TINCTOR_SAME(FnCnv1, FnCnv0)

TINCTOR_EMITTER(Epilog) {}
TINCTOR_EMITTER(Error) {
    t.setAcc(0);
}
TINCTOR_SAME(Prolog, Error)  // never decoded

}  // namespace emit

#undef TINCTOR_EMITTER
#undef TINCTOR_CONSTANT
#undef TINCTOR_LOAD
#undef TINCTOR_BYTE
#undef TINCTOR_CALL
#undef TINCTOR_BINARY_EMITTER
#undef TINCTOR_SAME

// A fused form: the binary operator with its right operand, a literal, in the instruction.
template <Op op>
void withLiteral(Translator& t, int32_t operand) {
    emitBinary(t, op, true, operand);
}

template <int op>
constexpr void addFusedEmitter(EmitterTable& table) {
    if constexpr (kOperations[op].fusesLiteral)
        table[kFusedForm[op]] = withLiteral<static_cast<Op>(op)>;
}

template <int... ops>
constexpr void addFusedEmitters(EmitterTable& table, std::integer_sequence<int, ops...>) {
    (addFusedEmitter<ops>(table), ...);
}

// Every instruction's emitter, indexed by opcode and fused form and generated from the table of
// operations as the interpreter's handlers are, so a missing emitter is a compile error.
constexpr EmitterTable makeEmitters() {
    EmitterTable table{};
    for (Emitter& e : table) e = emit::Error;
#define TINCTOR_OP_EMITTER(op, ...) table[static_cast<int>(Op::op)] = emit::op;
    TINCTOR_OPERATIONS(TINCTOR_OP_EMITTER)
#undef TINCTOR_OP_EMITTER
    addFusedEmitters(table, std::make_integer_sequence<int, kOpCount>{});
    return table;
}

}  // namespace

constexpr EmitterTable kScalarEmitters = makeEmitters();

}  // namespace x86
