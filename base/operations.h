// The operations of channel programs, one row each: opcode, the names a formula writes, kind,
// argument count, template length, stack effect, whether a literal fuses into it, and what it
// means. The compiler's name table, the decoder and the interpreter's handlers all read it, and
// the language reference is printed from it. Below it: the template block built from the rows.
#pragma once

#include <array>
#include <cstdint>

enum class OpKind : uint8_t { Internal, Variable, Function, Operator };

// How an operation moves the value stack, the accumulator aside: a value row pushes one, a
// function of n arguments pops n - 1 (its last argument is the accumulator), a prefix operator
// pops none. Starting and ending operations are told apart.
enum class StackKind : uint8_t { Invalid, Prolog, Value, Pops, Return };

struct StackEffect {
    StackKind kind;
    int8_t pops;
};

// Short forms for the columns of the table.
namespace op_columns {
constexpr OpKind Internal = OpKind::Internal;
constexpr OpKind Variable = OpKind::Variable;
constexpr OpKind Function = OpKind::Function;
constexpr OpKind Operator = OpKind::Operator;
constexpr StackEffect Start{StackKind::Prolog, 0};
constexpr StackEffect Push{StackKind::Value, 0};
constexpr StackEffect Return{StackKind::Return, 0};
constexpr StackEffect pops(int n) {
    return {StackKind::Pops, static_cast<int8_t>(n)};
}
constexpr bool Fuse = true;  // a literal directly before it becomes its right operand
constexpr bool NoFuse = false;
}  // namespace op_columns

// One row per operation, in opcode order: (opcode, names, kind, argument count, length, stack,
// fuse, argument names, meaning). Several names on one row are rows of the language that share
// one template and mean the same. Opcodes start at 1, so zero-filled storage never looks like
// code; `prolog` comes first and `epilog` last in the template block.
// clang-format off
#define TINCTOR_OPERATIONS(X) \
    X(Prolog,    "prolog",   Internal, 0,  10, Start,   NoFuse, "", \
      "begins a program: marks where its stack starts") \
    X(VarX,      "x",        Variable, 0,   3, Push,    NoFuse, "", \
      "column of the current pixel, from xmin to X - 1") \
    X(VarXmin,   "xmin",     Variable, 0,   4, Push,    NoFuse, "", \
      "left edge of the frame, the smallest x") \
    X(VarXmax,   "xmax",     Variable, 0,   4, Push,    NoFuse, "", \
      "right edge of the frame (its width); x stays below it") \
    X(VarXUpper, "X",        Variable, 0,   4, Push,    NoFuse, "", \
      "the same as xmax: the width of the frame") \
    X(VarY,      "y",        Variable, 0,   8, Push,    NoFuse, "", \
      "row of the current pixel, counted upward: 0 on the bottom row") \
    X(VarYmin,   "ymin",     Variable, 0,   4, Push,    NoFuse, "", \
      "top edge of the frame's bounds, the smallest y") \
    X(VarYmax,   "ymax",     Variable, 0,   4, Push,    NoFuse, "", \
      "bottom edge of the frame's bounds (its height); y stays below it") \
    X(VarYUpper, "Y",        Variable, 0,   4, Push,    NoFuse, "", \
      "the same as ymax: the height of the frame") \
    X(VarP,      "p",        Variable, 0,   4, Push,    NoFuse, "", \
      "channel being computed: 0 blue, 1 green, 2 red, 3 alpha (0 for a single expression)") \
    X(VarPmin,   "pmin",     Variable, 0,   4, Push,    NoFuse, "", \
      "the smallest channel number, 0") \
    X(VarPmax,   "pmax",     Variable, 0,   4, Push,    NoFuse, "", \
      "one more than the largest channel number: 4") \
    X(VarPUpper, "P",        Variable, 0,   4, Push,    NoFuse, "", \
      "the same as pmax: 4") \
    X(VarT,      "t",        Variable, 0,   4, Push,    NoFuse, "", \
      "number of the current frame, from 0") \
    X(VarTmin,   "tmin",     Variable, 0,   4, Push,    NoFuse, "", \
      "number of the first frame, 0") \
    X(VarTmax,   "tmax",     Variable, 0,   4, Push,    NoFuse, "", \
      "frame count of the clip") \
    X(VarTotal,  "total",    Variable, 0,   4, Push,    NoFuse, "", \
      "the same as tmax: the frame count of the clip") \
    X(VarTUpper, "T",        Variable, 0,   4, Push,    NoFuse, "", \
      "the same as tmax: the frame count of the clip") \
    X(SrcA0,     "a0 a",     Variable, 0,  12, Push,    NoFuse, "", \
      "alpha of the current source pixel, 0..255") \
    X(SrcR0,     "r0 r",     Variable, 0,  12, Push,    NoFuse, "", \
      "red of the current source pixel, 0..255") \
    X(SrcG0,     "g0 g",     Variable, 0,  12, Push,    NoFuse, "", \
      "green of the current source pixel, 0..255") \
    X(SrcB0,     "b0 b",     Variable, 0,  11, Push,    NoFuse, "", \
      "blue of the current source pixel, 0..255") \
    X(SrcC0,     "c0 c",     Variable, 0,  17, Push,    NoFuse, "", \
      "the current source pixel in the channel being computed (blue for a single expression)") \
    X(SrcA1,     "a1",       Variable, 0,  12, Push,    NoFuse, "", \
      "the same as a") \
    X(SrcR1,     "r1",       Variable, 0,  12, Push,    NoFuse, "", \
      "the same as r") \
    X(SrcG1,     "g1",       Variable, 0,  12, Push,    NoFuse, "", \
      "the same as g") \
    X(SrcB1,     "b1",       Variable, 0,  11, Push,    NoFuse, "", \
      "the same as b") \
    X(SrcC1,     "c1",       Variable, 0,  17, Push,    NoFuse, "", \
      "the same as c") \
    X(Number,    "number",   Internal, 0,   2, Push,    NoFuse, "", \
      "a literal: the 4-byte little-endian value that follows it in the program") \
    X(Const255,  "R G B C",  Variable, 0,   6, Push,    NoFuse, "", \
      "255, the largest channel value") \
    X(ConstDmin, "dmin",     Variable, 0,   6, Push,    NoFuse, "", \
      "-512, the smallest direction") \
    X(ConstMmin, "mmin",     Variable, 0,   3, Push,    NoFuse, "", \
      "0, the smallest distance m") \
    X(ConstDmax, "D dmax",   Variable, 0,   6, Push,    NoFuse, "", \
      "512, the largest direction") \
    X(PolarD,    "d",        Variable, 0, 116, Push,    NoFuse, "", \
      "direction of the current pixel from the frame's centre, -512..512 " \
      "(in 1024ths of a turn: 0 right, 256 up)") \
    X(PolarDiag, "M mmax",   Variable, 0,  69, Push,    NoFuse, "", \
      "length of the frame's diagonal, about twice the largest m") \
    X(PolarM,    "m",        Variable, 0,  84, Push,    NoFuse, "", \
      "distance of the current pixel from near the frame's centre " \
      "(on even sizes two rows below d's)") \
    X(LumaI0,    "i i0",     Variable, 0,  48, Push,    NoFuse, "", \
      "luma (brightness) of the current source pixel, 0..254") \
    X(ChromaU0,  "u u0",     Variable, 0,  38, Push,    NoFuse, "", \
      "blue colour difference of the current source pixel, -56..55") \
    X(ChromaV0,  "v v0",     Variable, 0,  39, Push,    NoFuse, "", \
      "red colour difference of the current source pixel, -78..77") \
    X(LumaI1,    "i1",       Variable, 0,  48, Push,    NoFuse, "", \
      "the same as i") \
    X(ChromaU1,  "u1",       Variable, 0,  38, Push,    NoFuse, "", \
      "the same as u") \
    X(ChromaV1,  "v1",       Variable, 0,  39, Push,    NoFuse, "", \
      "the same as v") \
    X(Negate,    "negate",   Internal, 0,   2, pops(0), NoFuse, "", \
      "unary minus: 0 minus the value, wrapping") \
    X(FnMin,     "min",      Function, 2,   7, pops(1), NoFuse, "a, b", \
      "the smaller of a and b") \
    X(FnMax,     "max",      Function, 2,   7, pops(1), NoFuse, "a, b", \
      "the larger of a and b") \
    X(FnAbs,     "abs",      Function, 1,   9, pops(0), NoFuse, "a", \
      "absolute value of a (-2147483648 stays as it is)") \
    X(FnAdd,     "add",      Function, 3,  10, pops(2), NoFuse, "a, b, c", \
      "a + b, but at most c") \
    X(FnSub,     "sub",      Function, 3,  10, pops(2), NoFuse, "a, b, c", \
      "a - b, but at least c") \
    X(FnDif,     "dif",      Function, 2,  12, pops(1), NoFuse, "a, b", \
      "distance between a and b, the absolute value of b - a") \
    X(FnCtl,     "ctl",      Function, 1,  15, pops(0), NoFuse, "i", \
      "value 0..255 of slider i (0..7); 0 for any other i") \
    X(FnVal,     "val",      Function, 3,  26, pops(2), NoFuse, "i, a, b", \
      "slider i scaled onto a..b (0 gives a, 255 gives b); a for i outside 0..7") \
    X(FnMap,     "map",      Function, 2,  25, pops(1), NoFuse, "i, n", \
      "entry n (0..255) of map i (0..3): 0 at slider 2i+1, 255 at slider 2i, " \
      "a ramp between; 0 for other i") \
    X(FnScl,     "scl",      Function, 5,  29, pops(4), NoFuse, "a, il, ih, ol, oh", \
      "(a - il) * (oh - ol + 1) / (ih - il + 1) + ol: both ranges count their ends, so " \
      "scl(255, 0, 255, 0, 100) is 100 but scl(10, 0, 10, 0, 100) is 91; rounded toward " \
      "zero, not clamped") \
    X(FnSqr,     "sqr sqrt", Function, 1,  33, pops(0), NoFuse, "x", \
      "integer square root of x, rounded down; x itself when x is below 2") \
    X(FnGet,     "get",      Function, 1,  18, pops(0), NoFuse, "i", \
      "cell i (0..255), as put left it in this frame (0 at its start); 0 for any other i") \
    X(FnPut,     "put",      Function, 2,  17, pops(1), NoFuse, "v, i", \
      "stores v in cell i (0..255) for the rest of the frame and gives v; other i store nothing") \
    X(FnRnd,     "rnd",      Function, 2,  71, pops(1), NoFuse, "a, b", \
      "random number from a to b, the same sequence for the same frame; 0 when b is below a") \
    X(FnRad0,    "rad rad0", Function, 3, 171, pops(2), NoFuse, "dir, dist, z", \
      "channel z of the source pixel at direction dir and distance dist from the centre " \
      "(on even heights two rows below d's)") \
    X(FnSrc0,    "src src0", Function, 3,  82, pops(2), NoFuse, "x, y, z", \
      "channel z (0 blue .. 3 alpha) of the source pixel at x, y; " \
      "outside the frame the nearest edge pixel") \
    X(FnRad1,    "rad1",     Function, 3, 171, pops(2), NoFuse, "dir, dist, z", \
      "as rad, but around the centre from which d measures directions") \
    X(FnSrc1,    "src1",     Function, 3,  82, pops(2), NoFuse, "x, y, z", \
      "the same as src") \
    X(FnMix,     "mix",      Function, 4,  28, pops(3), NoFuse, "a, b, n, d", \
      "blend of a and b with weight n/d for b: a for n = 0, b for n = d; 0 when d is 0") \
    X(FnCnv0,    "cnv0 cnv", Function, 10, 202, pops(9), NoFuse, \
      "m11, m12, m13, m21, m22, m23, m31, m32, m33, d", \
      "3 x 3 neighbourhood of the current pixel in its channel, weighted (m11..m13 the row " \
      "above), summed and divided by d (not for 0 or 1)") \
    X(FnCnv1,    "cnv1",     Function, 10, 202, pops(9), NoFuse, \
      "m11, m12, m13, m21, m22, m23, m31, m32, m33, d", \
      "the same as cnv") \
    X(FnC2m,     "c2m",      Function, 2,  57, pops(1), NoFuse, "x, y", \
      "length of the vector (x, y)") \
    X(FnC2d,     "c2d",      Function, 2,  92, pops(1), NoFuse, "x, y", \
      "direction of the vector (x, y), -512..512") \
    X(FnR2y,     "r2y",      Function, 2,  35, pops(1), NoFuse, "dir, dist", \
      "y component of the vector of length dist in direction dir, rounded") \
    X(FnR2x,     "r2x",      Function, 2,  29, pops(1), NoFuse, "dir, dist", \
      "x component of the vector of length dist in direction dir, rounded") \
    X(FnTan,     "tan",      Function, 1,  59, pops(0), NoFuse, "x", \
      "tangent of direction x, scaled by 1024; 0 where it is infinite") \
    X(FnSin,     "sin",      Function, 1,  30, pops(0), NoFuse, "x", \
      "sine of direction x (1024ths of a turn), scaled by 512") \
    X(FnCos,     "cos",      Function, 1,  25, pops(0), NoFuse, "x", \
      "cosine of direction x (1024ths of a turn), scaled by 512") \
    X(OpAdd,     "+",        Operator, 0,   3, pops(1), Fuse,   "", \
      "addition, wrapping around in 32 bits") \
    X(OpSub,     "-",        Operator, 0,   5, pops(1), Fuse,   "", \
      "subtraction, wrapping around in 32 bits (before a value: its negation)") \
    X(OpMul,     "*",        Operator, 0,   3, pops(1), Fuse,   "", \
      "multiplication, the low 32 bits of the product") \
    X(OpDiv,     "/",        Operator, 0,   9, pops(1), Fuse,   "", \
      "integer division rounded toward zero; 0 when dividing by 0") \
    X(OpMod,     "%",        Operator, 0,  11, pops(1), Fuse,   "", \
      "remainder of the division, with the sign of the left operand; 0 when dividing by 0") \
    X(OpLogAnd,  "&&",       Operator, 0,  19, pops(1), Fuse,   "", \
      "1 when both operands are not 0, else 0; both are always evaluated") \
    X(OpLogOr,   "||",       Operator, 0,  19, pops(1), Fuse,   "", \
      "1 when either operand is not 0, else 0; both are always evaluated") \
    X(OpNot,     "!",        Operator, 0,  10, pops(0), NoFuse, "", \
      "prefix: 1 when the operand is 0, else 0") \
    X(OpCompl,   "~",        Operator, 0,   2, pops(0), NoFuse, "", \
      "prefix: bitwise complement") \
    X(OpAnd,     "&",        Operator, 0,   3, pops(1), Fuse,   "", \
      "bitwise and") \
    X(OpOr,      "|",        Operator, 0,   3, pops(1), Fuse,   "", \
      "bitwise or") \
    X(OpXor,     "^",        Operator, 0,   3, pops(1), Fuse,   "", \
      "bitwise exclusive or") \
    X(OpShl,     "<<",       Operator, 0,   4, pops(1), Fuse,   "", \
      "shift left by the low five bits of the right operand") \
    X(OpShr,     ">>",       Operator, 0,   4, pops(1), Fuse,   "", \
      "shift right as an unsigned number, by the low five bits of the right operand") \
    X(OpEq,      "==",       Operator, 0,  13, pops(1), Fuse,   "", \
      "1 when the operands are equal, else 0") \
    X(OpNe,      "!=",       Operator, 0,  11, pops(1), Fuse,   "", \
      "1 when the operands differ, else 0") \
    X(OpLt,      "<",        Operator, 0,  12, pops(1), Fuse,   "", \
      "1 when the left operand is less than the right, else 0") \
    X(OpLe,      "<=",       Operator, 0,  12, pops(1), Fuse,   "", \
      "1 when the left operand is less than or equal to the right, else 0") \
    X(OpGt,      ">",        Operator, 0,  12, pops(1), Fuse,   "", \
      "1 when the left operand is greater than the right, else 0") \
    X(OpGe,      ">=",       Operator, 0,  12, pops(1), Fuse,   "", \
      "1 when the left operand is greater than or equal to the right, else 0") \
    X(OpComma,   ",",        Operator, 0,   1, pops(1), NoFuse, "", \
      "sequence: evaluates both operands and gives the right one") \
    X(OpCond,    "?",        Operator, 0,   8, pops(2), NoFuse, "", \
      "conditional c ? a : b: a when c is not 0, else b; all three are always evaluated") \
    X(VarDebug,  "debug",    Variable, 0,   4, Push,    NoFuse, "", \
      "0; marks a place where a debugger may stop") \
    X(Error,     "error",    Internal, 0,   3, Return,  NoFuse, "", \
      "the whole of a program that failed to compile: gives 0 at once") \
    X(Epilog,    "epilog",   Internal, 0,   7, Return,  NoFuse, "", \
      "ends a program: its result is the last value computed")
// clang-format on

enum class Op : uint8_t {
    None = 0,
#define TINCTOR_OP_ENUM(op, ...) op,
    TINCTOR_OPERATIONS(TINCTOR_OP_ENUM)
#undef TINCTOR_OP_ENUM
        Count
};

constexpr int kOpCount = static_cast<int>(Op::Count);  // includes None

struct Operation {
    const char* names;  // the language's names of the operation, separated by single spaces
    OpKind kind;
    int16_t argCount;  // arguments of a call; 0 for all but functions
    uint8_t length;    // of the template: the operation's cost against the program budget
    StackEffect stack;
    bool fusesLiteral;      // a literal directly before it may become its right operand
    const char* arguments;  // a function's argument names, as its meaning calls them
    const char* meaning;    // one line for users
};

// Indexed by opcode; row 0 (None) is no operation.
inline constexpr std::array<Operation, kOpCount> kOperations = [] {
    using namespace op_columns;
    return std::array<Operation, kOpCount>{
        {{"", Internal, 0, 0, {StackKind::Invalid, 0}, NoFuse, "", ""},
#define TINCTOR_OP_ROW(op, names, kind, argCount, length, stack, fuse, arguments, meaning) \
    {names, kind, argCount, length, stack, fuse, arguments, meaning},
         TINCTOR_OPERATIONS(TINCTOR_OP_ROW)
#undef TINCTOR_OP_ROW
        }};
}();

constexpr const Operation& operationOf(Op op) {
    return kOperations[static_cast<int>(op)];
}

// How `op` moves the stack; Invalid for None and for every byte that is no opcode.
constexpr StackEffect stackEffect(Op op) {
    const int code = static_cast<int>(op);
    if (code <= 0 || code >= kOpCount) return {StackKind::Invalid, 0};
    return kOperations[code].stack;
}

// "variable", "function", "operator" or "internal", for help texts.
constexpr const char* opKindName(OpKind kind) {
    switch (kind) {
        case OpKind::Internal:
            return "internal";
        case OpKind::Variable:
            return "variable";
        case OpKind::Function:
            return "function";
        case OpKind::Operator:
            return "operator";
    }
    return "internal";
}

// Length of each operation's template, indexed by opcode (0 for None).
constexpr std::array<uint8_t, kOpCount> kTemplateLength = [] {
    std::array<uint8_t, kOpCount> lengths{};
    for (int op = 0; op < kOpCount; ++op) lengths[op] = kOperations[op].length;
    return lengths;
}();

// Offset of each template in the template block.
constexpr std::array<int16_t, kOpCount> kTemplateOffset = [] {
    std::array<int16_t, kOpCount> offsets{};
    int at = 0;
    for (int op = 1; op < kOpCount; ++op) {
        offsets[op] = static_cast<int16_t>(at);
        at += kTemplateLength[op];
    }
    return offsets;
}();

constexpr int kTemplateBlockSize = kTemplateOffset[kOpCount - 1] + kTemplateLength[kOpCount - 1];

// Bytes 1..5 of `prolog`: with its opcode they make the six-byte valid-program marker.
constexpr uint8_t kPrologMarker[5] = {'T', 'n', 'c', 't', 'r'};
constexpr int kMarkerLength = 6;

// The template block: every template is its opcode followed by filler up to its length, so that
// the program budget counts exactly the listed lengths. In a program the `number` template is
// followed by the literal's four value bytes (little-endian).
constexpr std::array<uint8_t, kTemplateBlockSize> kTemplateBlock = [] {
    std::array<uint8_t, kTemplateBlockSize> block{};
    for (int op = 1; op < kOpCount; ++op) {
        block[kTemplateOffset[op]] = static_cast<uint8_t>(op);
    }
    for (int i = 0; i < 5; ++i) {
        block[kTemplateOffset[static_cast<int>(Op::Prolog)] + 1 + i] = kPrologMarker[i];
    }
    return block;
}();

constexpr const uint8_t* templateOf(Op op) {
    return kTemplateBlock.data() + kTemplateOffset[static_cast<int>(op)];
}

// Checks of the rows against each other.
namespace operation_checks {

constexpr int argumentNameCount(const char* arguments) {
    if (arguments[0] == '\0') return 0;
    int count = 1;
    for (int i = 0; arguments[i] != '\0'; ++i) count += arguments[i] == ',' ? 1 : 0;
    return count;
}

// A function names each of its arguments and pops all but the last, which is the accumulator;
// a variable pushes one value; an operator pops the operands beside the accumulator; only
// binary operators take a fused literal.
constexpr bool stackEffectsFitTheKinds() {
    for (int code = 1; code < kOpCount; ++code) {
        const Operation& op = kOperations[code];
        if (op.names[0] == '\0' || op.meaning[0] == '\0' || op.length == 0) return false;
        if (op.kind != OpKind::Function && op.argCount != 0) return false;
        if (argumentNameCount(op.arguments) != op.argCount) return false;
        switch (op.kind) {
            case OpKind::Function:
                if (op.argCount < 1 || op.stack.kind != StackKind::Pops ||
                    op.stack.pops != op.argCount - 1)
                    return false;
                break;
            case OpKind::Variable:
                if (op.stack.kind != StackKind::Value) return false;
                break;
            case OpKind::Operator:
                if (op.stack.kind != StackKind::Pops) return false;
                break;
            case OpKind::Internal:
                break;
        }
        if (op.fusesLiteral && (op.kind != OpKind::Operator || op.stack.pops != 1)) return false;
    }
    return true;
}

static_assert(stackEffectsFitTheKinds());
static_assert(stackEffect(Op::FnScl).pops == 4);
static_assert(stackEffect(Op::Count).kind == StackKind::Invalid);
static_assert(kOpCount < 128, "opcodes and their fused forms fit in a byte");
static_assert(kTemplateOffset[static_cast<int>(Op::Prolog)] == 0, "prolog starts the block");
static_assert(kTemplateOffset[static_cast<int>(Op::Epilog)] +
                      kTemplateLength[static_cast<int>(Op::Epilog)] ==
                  kTemplateBlockSize,
              "epilog ends the block");
static_assert(kTemplateLength[static_cast<int>(Op::Prolog)] >= kMarkerLength);
static_assert(kTemplateLength[static_cast<int>(Op::Prolog)] +
                  kTemplateLength[static_cast<int>(Op::Epilog)] ==
              17);
static_assert(kTemplateBlockSize < 32768, "offsets are signed 16-bit");

}  // namespace operation_checks
