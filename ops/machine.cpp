// Decoding and running channel programs: the accumulator holds the top of the stack, the rest
// lives in a fixed array on the C++ stack, and every operation dispatches to its pure function.
#include "ops/machine.h"

#include <array>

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

static_assert(kStackEffect[static_cast<int>(Op::FnScl)].pops == 4);
static_assert(kStackEffect[kOpCount].kind == StackKind::Invalid);

constexpr int kNumberValueOffset = kTemplateLength[static_cast<int>(Op::Number)];

bool hasPrologMarker(const ChannelProgram& program) {
    const uint8_t* prolog = templateOf(Op::Prolog);
    for (int i = 0; i < kMarkerLength; ++i) {
        if (program.code[i] != prolog[i]) return false;
    }
    return true;
}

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
    if (!hasPrologMarker(program)) {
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
        out.op[count] = op;
        out.operand[count] = operand;
        ++count;
        if (effect.kind == StackKind::Return) {
            out.count = count;
            return true;
        }
        at += length;
    }
    decodeErrorProgram(out);  // ran off its storage without returning
    return false;
}

int32_t runProgram(const DecodedProgram& program, FilterState& s) {
    int32_t stack[kStackCapacity];  // not initialised: decoding proved every read follows a write
    int32_t* sp = stack;
    int32_t acc = 0;
    const uint8_t* op = program.op;
    const int32_t* operand = program.operand;

// A value row pushes the accumulator and loads the value; an operator of n arguments finds the
// first n - 1 at sp[0..n-2] after popping them, the last in the accumulator.
#define TINCTOR_VALUE(expr) \
    *sp++ = acc;            \
    acc = (expr);           \
    break
#define TINCTOR_POP(n, expr) \
    sp -= (n);               \
    acc = (expr);            \
    break

    // clang-format off
    for (int pc = 0;; ++pc) {
        switch (static_cast<Op>(op[pc])) {
            case Op::VarX: TINCTOR_VALUE(s.column);
            case Op::VarXmin: TINCTOR_VALUE(s.left);
            case Op::VarXmax:
            case Op::VarXUpper: TINCTOR_VALUE(s.right);
            case Op::VarY: TINCTOR_VALUE(wrap::sub(wrap::sub(s.bottom, s.row), 1));
            case Op::VarYmin: TINCTOR_VALUE(s.top);
            case Op::VarYmax:
            case Op::VarYUpper: TINCTOR_VALUE(s.bottom);
            case Op::VarP: TINCTOR_VALUE(s.channel);
            case Op::VarPmin: TINCTOR_VALUE(s.channelMin);
            case Op::VarPmax:
            case Op::VarPUpper: TINCTOR_VALUE(s.channelMax);
            case Op::VarT: TINCTOR_VALUE(s.frame);
            case Op::VarTmin: TINCTOR_VALUE(s.frameMin);
            case Op::VarTmax:
            case Op::VarTotal:
            case Op::VarTUpper: TINCTOR_VALUE(s.frameMax);
            case Op::SrcA0:
            case Op::SrcA1: TINCTOR_VALUE(varSourceByte(s, 3));
            case Op::SrcR0:
            case Op::SrcR1: TINCTOR_VALUE(varSourceByte(s, 2));
            case Op::SrcG0:
            case Op::SrcG1: TINCTOR_VALUE(varSourceByte(s, 1));
            case Op::SrcB0:
            case Op::SrcB1: TINCTOR_VALUE(varSourceByte(s, 0));
            case Op::SrcC0:
            case Op::SrcC1: TINCTOR_VALUE(varSourceC(s));
            case Op::Number: TINCTOR_VALUE(operand[pc]);
            case Op::Const255: TINCTOR_VALUE(255);
            case Op::ConstDmin: TINCTOR_VALUE(-512);
            case Op::ConstMmin: TINCTOR_VALUE(0);
            case Op::ConstDmax: TINCTOR_VALUE(512);
            case Op::PolarD: TINCTOR_VALUE(varPolarD(s));
            case Op::PolarDiag: TINCTOR_VALUE(varDiagonal(s));
            case Op::PolarM: TINCTOR_VALUE(varPolarM(s));
            case Op::LumaI0:
            case Op::LumaI1: TINCTOR_VALUE(varLuma(s));
            case Op::ChromaU0:
            case Op::ChromaU1: TINCTOR_VALUE(varChromaU(s));
            case Op::ChromaV0:
            case Op::ChromaV1: TINCTOR_VALUE(varChromaV(s));
            // `debug` only marks a place in the program; it never stops the run.
            case Op::VarDebug: TINCTOR_VALUE(0);

            case Op::Negate: TINCTOR_POP(0, wrap::neg(acc));
            case Op::OpNot: TINCTOR_POP(0, acc == 0 ? 1 : 0);
            case Op::OpCompl: TINCTOR_POP(0, ~acc);
            case Op::FnAbs: TINCTOR_POP(0, fnAbs(acc));
            case Op::FnCtl: TINCTOR_POP(0, fnCtl(s, acc));
            case Op::FnSqr: TINCTOR_POP(0, fnSqr(acc));
            case Op::FnGet: TINCTOR_POP(0, fnGet(s, acc));
            case Op::FnTan: TINCTOR_POP(0, fnTan(s, acc));
            case Op::FnSin: TINCTOR_POP(0, fnSin(s, acc));
            case Op::FnCos: TINCTOR_POP(0, fnCos(s, acc));

            case Op::OpAdd: TINCTOR_POP(1, wrap::add(sp[0], acc));
            case Op::OpSub: TINCTOR_POP(1, wrap::sub(sp[0], acc));
            case Op::OpMul: TINCTOR_POP(1, wrap::mul(sp[0], acc));
            case Op::OpDiv: TINCTOR_POP(1, opDiv(sp[0], acc));
            case Op::OpMod: TINCTOR_POP(1, opMod(sp[0], acc));
            case Op::OpLogAnd: TINCTOR_POP(1, sp[0] != 0 && acc != 0 ? 1 : 0);
            case Op::OpLogOr: TINCTOR_POP(1, sp[0] != 0 || acc != 0 ? 1 : 0);
            case Op::OpAnd: TINCTOR_POP(1, sp[0] & acc);
            case Op::OpOr: TINCTOR_POP(1, sp[0] | acc);
            case Op::OpXor: TINCTOR_POP(1, sp[0] ^ acc);
            case Op::OpShl: TINCTOR_POP(1, opShl(sp[0], acc));
            case Op::OpShr: TINCTOR_POP(1, opShr(sp[0], acc));
            case Op::OpEq: TINCTOR_POP(1, sp[0] == acc ? 1 : 0);
            case Op::OpNe: TINCTOR_POP(1, sp[0] != acc ? 1 : 0);
            case Op::OpLt: TINCTOR_POP(1, sp[0] < acc ? 1 : 0);
            case Op::OpLe: TINCTOR_POP(1, sp[0] <= acc ? 1 : 0);
            case Op::OpGt: TINCTOR_POP(1, sp[0] > acc ? 1 : 0);
            case Op::OpGe: TINCTOR_POP(1, sp[0] >= acc ? 1 : 0);
            // The left operand's value is dropped; the right operand's code pushes it again.
            case Op::OpComma: TINCTOR_POP(1, sp[0]);
            // Condition, first branch, second branch (in the accumulator): all evaluated.
            case Op::OpCond: TINCTOR_POP(2, sp[0] != 0 ? sp[1] : acc);

            case Op::FnMin: TINCTOR_POP(1, fnMin(sp[0], acc));
            case Op::FnMax: TINCTOR_POP(1, fnMax(sp[0], acc));
            case Op::FnDif: TINCTOR_POP(1, fnDif(sp[0], acc));
            case Op::FnMap: TINCTOR_POP(1, fnMap(s, sp[0], acc));
            case Op::FnPut: TINCTOR_POP(1, fnPut(s, sp[0], acc));
            case Op::FnRnd: TINCTOR_POP(1, fnRnd(s, sp[0], acc));
            case Op::FnC2m: TINCTOR_POP(1, fnC2m(s, sp[0], acc));
            case Op::FnC2d: TINCTOR_POP(1, fnC2d(s, sp[0], acc));
            case Op::FnR2y: TINCTOR_POP(1, fnR2y(s, sp[0], acc));
            case Op::FnR2x: TINCTOR_POP(1, fnR2x(s, sp[0], acc));
            case Op::FnAdd: TINCTOR_POP(2, fnAdd(sp[0], sp[1], acc));
            case Op::FnSub: TINCTOR_POP(2, fnSub(sp[0], sp[1], acc));
            case Op::FnVal: TINCTOR_POP(2, fnVal(s, sp[0], sp[1], acc));
            case Op::FnSrc0:
            case Op::FnSrc1: TINCTOR_POP(2, fnSrc(s, sp[0], sp[1], acc));
            case Op::FnRad0: TINCTOR_POP(2, fnRad(s, sp[0], sp[1], acc, false));
            case Op::FnRad1: TINCTOR_POP(2, fnRad(s, sp[0], sp[1], acc, true));
            case Op::FnMix: TINCTOR_POP(3, fnMix(sp[0], sp[1], sp[2], acc));
            case Op::FnScl: TINCTOR_POP(4, fnScl(sp[0], sp[1], sp[2], sp[3], acc));
            case Op::FnCnv0:
            case Op::FnCnv1: {
                sp -= 9;
                const int32_t m[9] = {sp[0], sp[1], sp[2], sp[3], sp[4],
                                      sp[5], sp[6], sp[7], sp[8]};
                acc = fnCnv(s, m, acc);
                break;
            }

            case Op::Epilog:
                return acc;  // whatever is left above the start is simply abandoned
            case Op::Error:
            case Op::Prolog:  // never decoded
            case Op::None:
            case Op::Count:
                return 0;
        }
    }
    // clang-format on
#undef TINCTOR_VALUE
#undef TINCTOR_POP
}
