// The stack machine that runs channel programs. A program is checked and decoded once (per
// frame) into a compact list of instructions; the list then runs for every pixel with no check
// of its own, because decoding has proven that it stays inside its stack.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "base/operations.h"
#include "base/program.h"

// Every value row costs at least 3 bytes of the 2030 bytes that the body of a program may use,
// so a compiled program never holds more than 676 values on the stack. Functions work on their
// arguments in place and need nothing beyond that.
constexpr int kStackCapacity = (kProgramCapacity - 1 - 17) / 3;
static_assert(kStackCapacity == 676);

// How an operation moves the value stack, the accumulator aside: a value row pushes one, a
// function of n arguments pops n - 1 (its last argument is the accumulator), a prefix
// operator pops none. Starting and ending operations are told apart.
enum class StackKind : uint8_t { Invalid, Prolog, Value, Pops, Return };

struct StackEffect {
    StackKind kind;
    int8_t pops;
};

// A switch without default: the compiler reports an operation that is missing here.
constexpr StackEffect stackEffect(Op op) {
    switch (op) {
        case Op::Prolog:
            return {StackKind::Prolog, 0};
        case Op::VarX:
        case Op::VarXmin:
        case Op::VarXmax:
        case Op::VarXUpper:
        case Op::VarY:
        case Op::VarYmin:
        case Op::VarYmax:
        case Op::VarYUpper:
        case Op::VarP:
        case Op::VarPmin:
        case Op::VarPmax:
        case Op::VarPUpper:
        case Op::VarT:
        case Op::VarTmin:
        case Op::VarTmax:
        case Op::VarTotal:
        case Op::VarTUpper:
        case Op::SrcA0:
        case Op::SrcR0:
        case Op::SrcG0:
        case Op::SrcB0:
        case Op::SrcC0:
        case Op::SrcA1:
        case Op::SrcR1:
        case Op::SrcG1:
        case Op::SrcB1:
        case Op::SrcC1:
        case Op::Number:
        case Op::Const255:
        case Op::ConstDmin:
        case Op::ConstMmin:
        case Op::ConstDmax:
        case Op::PolarD:
        case Op::PolarDiag:
        case Op::PolarM:
        case Op::LumaI0:
        case Op::ChromaU0:
        case Op::ChromaV0:
        case Op::LumaI1:
        case Op::ChromaU1:
        case Op::ChromaV1:
        case Op::VarDebug:
            return {StackKind::Value, 0};
        case Op::Negate:
        case Op::FnAbs:
        case Op::FnCtl:
        case Op::FnSqr:
        case Op::FnGet:
        case Op::FnTan:
        case Op::FnSin:
        case Op::FnCos:
        case Op::OpNot:
        case Op::OpCompl:
            return {StackKind::Pops, 0};
        case Op::FnMin:
        case Op::FnMax:
        case Op::FnDif:
        case Op::FnMap:
        case Op::FnPut:
        case Op::FnRnd:
        case Op::FnC2m:
        case Op::FnC2d:
        case Op::FnR2y:
        case Op::FnR2x:
        case Op::OpAdd:
        case Op::OpSub:
        case Op::OpMul:
        case Op::OpDiv:
        case Op::OpMod:
        case Op::OpLogAnd:
        case Op::OpLogOr:
        case Op::OpAnd:
        case Op::OpOr:
        case Op::OpXor:
        case Op::OpShl:
        case Op::OpShr:
        case Op::OpEq:
        case Op::OpNe:
        case Op::OpLt:
        case Op::OpLe:
        case Op::OpGt:
        case Op::OpGe:
        case Op::OpComma:
            return {StackKind::Pops, 1};
        case Op::FnAdd:
        case Op::FnSub:
        case Op::FnVal:
        case Op::FnRad0:
        case Op::FnSrc0:
        case Op::FnRad1:
        case Op::FnSrc1:
        case Op::OpCond:
            return {StackKind::Pops, 2};
        case Op::FnMix:
            return {StackKind::Pops, 3};
        case Op::FnScl:
            return {StackKind::Pops, 4};
        case Op::FnCnv0:
        case Op::FnCnv1:
            return {StackKind::Pops, 9};
        case Op::Epilog:
        case Op::Error:
            return {StackKind::Return, 0};
        case Op::None:
        case Op::Count:
            return {StackKind::Invalid, 0};
    }
    return {StackKind::Invalid, 0};
}

// Decoded instructions: one per operation, numbered as the operations are, and after them
// the fused forms into which decoding turns a literal directly followed by a binary operator
// (x * 7 runs as two instructions, the multiplication taking its right operand from the
// instruction itself instead of the stack).
// clang-format off
#define TINCTOR_BINARY_OPERATORS(B)                                                            \
    B(OpAdd) B(OpSub) B(OpMul) B(OpDiv) B(OpMod) B(OpLogAnd) B(OpLogOr) B(OpAnd) B(OpOr)      \
    B(OpXor) B(OpShl) B(OpShr) B(OpEq) B(OpNe) B(OpLt) B(OpLe) B(OpGt) B(OpGe)
// clang-format on

enum class Instr : uint8_t {
    None = 0,
#define TINCTOR_INSTR_ENUM(name, length) name,
    TINCTOR_TEMPLATES(TINCTOR_INSTR_ENUM)
#undef TINCTOR_INSTR_ENUM
        Count,
#define TINCTOR_INSTR_LITERAL(name) name##Literal,
    TINCTOR_BINARY_OPERATORS(TINCTOR_INSTR_LITERAL)
#undef TINCTOR_INSTR_LITERAL
};

static_assert(static_cast<int>(Instr::Count) == kOpCount, "operations keep their numbers");

// One instruction per template at most. Every template but `,` is at least 2 bytes long, and
// each `,` pops a value that a row of at least 3 bytes pushed, so a program that decodes holds
// at most one instruction per 2 bytes of its storage.
constexpr int kMaxInstructions = kProgramCapacity / 2;

struct DecodedProgram {
    int32_t count;                      // instructions; the last one returns
    uint8_t op[kMaxInstructions];       // an Instr
    int32_t operand[kMaxInstructions];  // the literal of `number` and of the fused forms
};

// Checks a program and decodes it. The program must begin with the `prolog` template (or be
// the error program) and reach an `epilog` or `error` within its storage, through known
// operations only, with every `number` followed by its four value bytes, never popping below
// its start and never holding more than kStackCapacity values. A program that fails any of
// these (only a damaged state holds one) decodes as the error program and false is returned.
bool decodeProgram(const ChannelProgram& program, DecodedProgram& out);

// Runs a decoded program on the state and returns its result.
int32_t runProgram(const DecodedProgram& program, FilterState& state);
