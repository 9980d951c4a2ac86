// Decoding and running channel programs. Decoding checks a program once and fuses literals into
// the operator after them; running chains one handler per instruction over the accumulator (the
// top of the stack) and a fixed stack array, each handler calling the operation's function.
#include "ops/machine.h"

#include <array>
#include <utility>

#include "ops/functions.h"
#include "ops/polar.h"
#include "ops/random.h"
#include "ops/sampling.h"

namespace {

constexpr auto kStackEffect = [] {
    std::array<StackEffect, 256> table{};  // every byte value; unknown ones stay Invalid
    for (int op = 0; op < kOpCount; ++op) table[op] = stackEffect(static_cast<Op>(op));
    return table;
}();

constexpr int kNumberValueOffset = kTemplateLength[static_cast<int>(Op::Number)];

void decodeErrorProgram(DecodedProgram& out) {
    out.count = 1;
    out.op[0] = static_cast<uint8_t>(Op::Error);
    out.operand[0] = 0;
}

int32_t readLiteral(const uint8_t* bytes) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool decodeProgram(const ChannelProgram& program, DecodedProgram& out) {
    const uint8_t* code = program.code;
    if (code[0] == static_cast<uint8_t>(Op::Error)) {
        decodeErrorProgram(out);
        return true;
    }
    if (!hasValidProgramMarker(program)) {
        decodeErrorProgram(out);
        return false;
    }
    // The prolog only marks the start of the stack, which every run starts from anyway, so it
    // is not decoded into an instruction.
    int at = kTemplateLength[static_cast<int>(Op::Prolog)];
    int count = 0;
    int depth = 0;  // values on the stack below the accumulator
    while (at < kProgramCapacity && count < kMaxInstructions) {
        const uint8_t op = code[at];
        const StackEffect effect = kStackEffect[op];
        const int length = kTemplateLength[op < kOpCount ? op : 0];
        int32_t operand = 0;
        switch (effect.kind) {
            case StackKind::Invalid:
            case StackKind::Prolog:  // a second entry in the middle of a body has no meaning
                decodeErrorProgram(out);
                return false;
            case StackKind::Value:
                if (++depth > kStackCapacity) {
                    decodeErrorProgram(out);
                    return false;
                }
                if (op == static_cast<uint8_t>(Op::Number)) {
                    if (at + kNumberValueOffset + 4 > kProgramCapacity) {
                        decodeErrorProgram(out);
                        return false;
                    }
                    operand = readLiteral(code + at + kNumberValueOffset);
                    at += 4;
                }
                break;
            case StackKind::Pops:
                if (effect.pops > depth) {
                    decodeErrorProgram(out);
                    return false;
                }
                depth -= effect.pops;
                break;
            case StackKind::Return:
                break;
        }
        at += length;
        if (count > 0 && out.op[count - 1] == static_cast<uint8_t>(Op::Number) && op < kOpCount &&
            kFusedForm[op] != 0) {
            // The literal just decoded becomes the operator's right operand. The checks above
            // have already counted both, so the stack bound holds for the fused pair.
            out.op[count - 1] = kFusedForm[op];
            continue;
        }
        out.op[count] = op;
        out.operand[count] = operand;
        ++count;
        if (effect.kind == StackKind::Return) {
            out.count = count;
            return true;
        }
    }
    decodeErrorProgram(out);  // ran off its storage without returning
    return false;
}

// Running: one handler per instruction, looked up once when the program is threaded. Each
// handler does its work and ends by calling the handler of the next instruction as its last act.
// Optimised builds turn that call into a jump, so a run is a chain of jumps with the dispatch
// repeated at the end of every handler (which predicts far better than one shared switch; it
// measured about three times faster on long formulas). Without that optimisation the calls nest, at
// most one frame per instruction, so the depth stays bounded by kMaxInstructions either way.
// `epilog` and `error` return.
namespace {

using Handler = ThreadedHandler;

extern const std::array<Handler, 256> kHandlers;

// clang-format off
#define TINCTOR_HANDLER(name)                                                            \
    int32_t name([[maybe_unused]] const ThreadedInstruction* ip,                         \
                 [[maybe_unused]] int32_t acc, [[maybe_unused]] int32_t* sp,              \
                 [[maybe_unused]] FilterState& s)
#define TINCTOR_NEXT return ip[1].handler(ip + 1, acc, sp, s)
// A value row pushes the accumulator and loads its value.
#define TINCTOR_VALUE(name, expr) TINCTOR_HANDLER(name) { *sp++ = acc; acc = (expr); TINCTOR_NEXT; }
// An operation of n arguments finds the first n - 1 at sp[0..n-2] once it has popped them,
// the last one in the accumulator.
#define TINCTOR_POPS(name, n, expr) TINCTOR_HANDLER(name) { sp -= (n); acc = (expr); TINCTOR_NEXT; }
// A binary operator of l and r. Its fused form (withLiteral) takes r from the instruction.
#define TINCTOR_BINARY(name, expr)                                                            \
    template <> int32_t binary<Op::name>(int32_t l, int32_t r) { return (expr); }             \
    TINCTOR_HANDLER(name) { const int32_t l = *--sp; acc = binary<Op::name>(l, acc); TINCTOR_NEXT; }
// Rows written on one line share one template and so one handler.
#define TINCTOR_SAME(name, as) constexpr Handler name = as;

namespace handler {

template <Op>
[[maybe_unused]] constexpr bool kIsBinary = false;
template <Op op>
int32_t binary(int32_t, int32_t) {
    static_assert(kIsBinary<op>, "an operation that fuses a literal is a binary operator");
    return 0;
}
template <Op op>
TINCTOR_HANDLER(withLiteral) { acc = binary<op>(acc, ip->operand); TINCTOR_NEXT; }
// Halving and the like are common in formulas; a positive power of two skips the divider.
template <>
TINCTOR_HANDLER(withLiteral<Op::OpDiv>) {
    const int32_t r = ip->operand;
    acc = r > 0 && (r & (r - 1)) == 0 ? opDivPowerOfTwo(acc, r) : opDiv(acc, r);
    TINCTOR_NEXT;
}

TINCTOR_VALUE(VarX, s.column)
TINCTOR_VALUE(VarXmin, s.left)
TINCTOR_VALUE(VarXmax, s.right)
TINCTOR_SAME(VarXUpper, VarXmax)
TINCTOR_VALUE(VarY, wrap::sub(wrap::sub(s.bottom, s.row), 1))
TINCTOR_VALUE(VarYmin, s.top)
TINCTOR_VALUE(VarYmax, s.bottom)
TINCTOR_SAME(VarYUpper, VarYmax)
TINCTOR_VALUE(VarP, s.channel)
TINCTOR_VALUE(VarPmin, s.channelMin)
TINCTOR_VALUE(VarPmax, s.channelMax)
TINCTOR_SAME(VarPUpper, VarPmax)
TINCTOR_VALUE(VarT, s.frame)
TINCTOR_VALUE(VarTmin, s.frameMin)
TINCTOR_VALUE(VarTmax, s.frameMax)
TINCTOR_SAME(VarTotal, VarTmax)
TINCTOR_SAME(VarTUpper, VarTmax)
TINCTOR_VALUE(SrcA0, varSourceByte(s, 3))
TINCTOR_VALUE(SrcR0, varSourceByte(s, 2))
TINCTOR_VALUE(SrcG0, varSourceByte(s, 1))
TINCTOR_VALUE(SrcB0, varSourceByte(s, 0))
TINCTOR_VALUE(SrcC0, varSourceC(s))
TINCTOR_SAME(SrcA1, SrcA0)
TINCTOR_SAME(SrcR1, SrcR0)
TINCTOR_SAME(SrcG1, SrcG0)
TINCTOR_SAME(SrcB1, SrcB0)
TINCTOR_SAME(SrcC1, SrcC0)
TINCTOR_VALUE(Number, ip->operand)
TINCTOR_VALUE(Const255, 255)
TINCTOR_VALUE(ConstDmin, -512)
TINCTOR_VALUE(ConstMmin, 0)
TINCTOR_VALUE(ConstDmax, 512)
TINCTOR_VALUE(PolarD, varPolarD(s))
TINCTOR_VALUE(PolarDiag, varDiagonal(s))
TINCTOR_VALUE(PolarM, varPolarM(s))
TINCTOR_VALUE(LumaI0, varLuma(s))
TINCTOR_VALUE(ChromaU0, varChromaU(s))
TINCTOR_VALUE(ChromaV0, varChromaV(s))
TINCTOR_SAME(LumaI1, LumaI0)
TINCTOR_SAME(ChromaU1, ChromaU0)
TINCTOR_SAME(ChromaV1, ChromaV0)
// `debug` only marks a place in the program; it never stops the run.
TINCTOR_VALUE(VarDebug, 0)

TINCTOR_POPS(Negate, 0, wrap::neg(acc))
TINCTOR_POPS(OpNot, 0, acc == 0 ? 1 : 0)
TINCTOR_POPS(OpCompl, 0, ~acc)
TINCTOR_POPS(FnAbs, 0, fnAbs(acc))
TINCTOR_POPS(FnCtl, 0, fnCtl(s, acc))
TINCTOR_POPS(FnSqr, 0, fnSqr(acc))
TINCTOR_POPS(FnGet, 0, fnGet(s, acc))
TINCTOR_POPS(FnTan, 0, fnTan(s, acc))
TINCTOR_POPS(FnSin, 0, fnSin(s, acc))
TINCTOR_POPS(FnCos, 0, fnCos(s, acc))

TINCTOR_BINARY(OpAdd, wrap::add(l, r))
TINCTOR_BINARY(OpSub, wrap::sub(l, r))
TINCTOR_BINARY(OpMul, wrap::mul(l, r))
TINCTOR_BINARY(OpDiv, opDiv(l, r))
TINCTOR_BINARY(OpMod, opMod(l, r))
TINCTOR_BINARY(OpLogAnd, l != 0 && r != 0 ? 1 : 0)
TINCTOR_BINARY(OpLogOr, l != 0 || r != 0 ? 1 : 0)
TINCTOR_BINARY(OpAnd, l & r)
TINCTOR_BINARY(OpOr, l | r)
TINCTOR_BINARY(OpXor, l ^ r)
TINCTOR_BINARY(OpShl, opShl(l, r))
TINCTOR_BINARY(OpShr, opShr(l, r))
TINCTOR_BINARY(OpEq, l == r ? 1 : 0)
TINCTOR_BINARY(OpNe, l != r ? 1 : 0)
TINCTOR_BINARY(OpLt, l < r ? 1 : 0)
TINCTOR_BINARY(OpLe, l <= r ? 1 : 0)
TINCTOR_BINARY(OpGt, l > r ? 1 : 0)
TINCTOR_BINARY(OpGe, l >= r ? 1 : 0)
// The left operand's value is dropped; the right operand's code pushes it again.
TINCTOR_POPS(OpComma, 1, sp[0])
// Condition, first branch, second branch (in the accumulator): all evaluated.
TINCTOR_POPS(OpCond, 2, sp[0] != 0 ? sp[1] : acc)

TINCTOR_POPS(FnMin, 1, fnMin(sp[0], acc))
TINCTOR_POPS(FnMax, 1, fnMax(sp[0], acc))
TINCTOR_POPS(FnDif, 1, fnDif(sp[0], acc))
TINCTOR_POPS(FnMap, 1, fnMap(s, sp[0], acc))
TINCTOR_POPS(FnPut, 1, fnPut(s, sp[0], acc))
TINCTOR_POPS(FnRnd, 1, fnRnd(s, sp[0], acc))
TINCTOR_POPS(FnC2m, 1, fnC2m(s, sp[0], acc))
TINCTOR_POPS(FnC2d, 1, fnC2d(s, sp[0], acc))
TINCTOR_POPS(FnR2y, 1, fnR2y(s, sp[0], acc))
TINCTOR_POPS(FnR2x, 1, fnR2x(s, sp[0], acc))
TINCTOR_POPS(FnAdd, 2, fnAdd(sp[0], sp[1], acc))
TINCTOR_POPS(FnSub, 2, fnSub(sp[0], sp[1], acc))
TINCTOR_POPS(FnVal, 2, fnVal(s, sp[0], sp[1], acc))
TINCTOR_POPS(FnSrc0, 2, fnSrc(s, sp[0], sp[1], acc))
TINCTOR_SAME(FnSrc1, FnSrc0)
TINCTOR_POPS(FnRad0, 2, fnRad(s, sp[0], sp[1], acc, false))
TINCTOR_POPS(FnRad1, 2, fnRad(s, sp[0], sp[1], acc, true))
TINCTOR_POPS(FnMix, 3, fnMix(sp[0], sp[1], sp[2], acc))
TINCTOR_POPS(FnScl, 4, fnScl(sp[0], sp[1], sp[2], sp[3], acc))
TINCTOR_HANDLER(FnCnv0) {
    sp -= 9;
    const int32_t m[9] = {sp[0], sp[1], sp[2], sp[3], sp[4], sp[5], sp[6], sp[7], sp[8]};
    acc = fnCnv(s, m, acc);
    TINCTOR_NEXT;
}
TINCTOR_SAME(FnCnv1, FnCnv0)

// Whatever is left above the start is simply abandoned.
TINCTOR_HANDLER(Epilog) { return acc; }
TINCTOR_HANDLER(Error) { return 0; }
TINCTOR_SAME(Prolog, Error)  // never decoded

}  // namespace handler
// clang-format on

#undef TINCTOR_HANDLER
#undef TINCTOR_NEXT
#undef TINCTOR_VALUE
#undef TINCTOR_POPS
#undef TINCTOR_BINARY
#undef TINCTOR_SAME

template <int op>
constexpr void addFusedHandler(std::array<Handler, 256>& table) {
    if constexpr (kOperations[op].fusesLiteral) {
        table[kFusedForm[op]] = handler::withLiteral<static_cast<Op>(op)>;
    }
}

template <int... ops>
constexpr void addFusedHandlers(std::array<Handler, 256>& table,
                                std::integer_sequence<int, ops...>) {
    (addFusedHandler<ops>(table), ...);
}

// Every instruction's handler, indexed by opcode and fused form and generated from the table of
// operations, so a missing handler is a compile error; all other byte values (never decoded)
// return 0.
constexpr std::array<Handler, 256> makeHandlers() {
    std::array<Handler, 256> table{};
    for (Handler& h : table) h = handler::Error;
#define TINCTOR_OP_HANDLER(op, ...) table[static_cast<int>(Op::op)] = handler::op;
    TINCTOR_OPERATIONS(TINCTOR_OP_HANDLER)
#undef TINCTOR_OP_HANDLER
    addFusedHandlers(table, std::make_integer_sequence<int, kOpCount>{});
    return table;
}

constinit const std::array<Handler, 256> kHandlers = makeHandlers();

}  // namespace

void threadProgram(const DecodedProgram& program, ThreadedProgram& out) {
    for (int i = 0; i < program.count; ++i) {
        out.at[i] = {kHandlers[program.op[i]], program.operand[i]};
    }
}

int32_t runProgram(const DecodedProgram& program, FilterState& state) {
    ThreadedProgram threaded;
    threadProgram(program, threaded);
    int32_t stack[kStackCapacity];  // not initialised: decoding proved every read follows a write
    return runThreaded(threaded, state, stack);
}
