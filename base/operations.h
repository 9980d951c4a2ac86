// The template block: the byte code of every operation. A template is one operation byte
// followed by filler up to its listed length, so that the program budget counts exactly the
// listed lengths. The `number` template is followed in a program by the literal's 4 value bytes
// (little-endian). The first six bytes of `prolog` are the valid-program marker.
#pragma once

#include <array>
#include <cstdint>

// One row per distinct template: (opcode name, length in bytes). Rows of the operation table
// that are written on one line share one template. Operation bytes start at 1, so zero-filled
// storage never looks like code.
// clang-format off
#define TINCTOR_TEMPLATES(T) \
    T(Prolog,    10)                                                                         \
    T(VarX,       3) T(VarXmin,   4) T(VarXmax,   4) T(VarXUpper, 4)                         \
    T(VarY,       8) T(VarYmin,   4) T(VarYmax,   4) T(VarYUpper, 4)                         \
    T(VarP,       4) T(VarPmin,   4) T(VarPmax,   4) T(VarPUpper, 4)                         \
    T(VarT,       4) T(VarTmin,   4) T(VarTmax,   4) T(VarTotal,  4) T(VarTUpper, 4)         \
    T(SrcA0,     12) T(SrcR0,    12) T(SrcG0,    12) T(SrcB0,    11) T(SrcC0,    17)         \
    T(SrcA1,     12) T(SrcR1,    12) T(SrcG1,    12) T(SrcB1,    11) T(SrcC1,    17)         \
    T(Number,     2)                                                                         \
    T(Const255,   6) T(ConstDmin, 6) T(ConstMmin, 3) T(ConstDmax, 6)                         \
    T(PolarD,   116) T(PolarDiag,69) T(PolarM,   84)                                         \
    T(LumaI0,    48) T(ChromaU0, 38) T(ChromaV0, 39)                                         \
    T(LumaI1,    48) T(ChromaU1, 38) T(ChromaV1, 39)                                         \
    T(Negate,     2)                                                                         \
    T(FnMin,      7) T(FnMax,     7) T(FnAbs,     9) T(FnAdd,    10) T(FnSub,    10)         \
    T(FnDif,     12) T(FnCtl,    15) T(FnVal,    26) T(FnMap,    25) T(FnScl,    29)         \
    T(FnSqr,     33) T(FnGet,    18) T(FnPut,    17) T(FnRnd,    71)                         \
    T(FnRad0,   171) T(FnSrc0,   82) T(FnRad1,  171) T(FnSrc1,   82)                         \
    T(FnMix,     28) T(FnCnv0,  202) T(FnCnv1,  202)                                         \
    T(FnC2m,     57) T(FnC2d,    92) T(FnR2y,    35) T(FnR2x,    29)                         \
    T(FnTan,     59) T(FnSin,    30) T(FnCos,    25)                                         \
    T(OpAdd,      3) T(OpSub,     5) T(OpMul,     3) T(OpDiv,     9) T(OpMod,    11)         \
    T(OpLogAnd,  19) T(OpLogOr,  19) T(OpNot,    10) T(OpCompl,   2)                         \
    T(OpAnd,      3) T(OpOr,      3) T(OpXor,     3) T(OpShl,     4) T(OpShr,     4)         \
    T(OpEq,      13) T(OpNe,     11) T(OpLt,     12) T(OpLe,     12) T(OpGt,     12)         \
    T(OpGe,      12) T(OpComma,   1) T(OpCond,    8)                                         \
    T(VarDebug,   4) T(Error,     3) T(Epilog,    7)
// clang-format on

enum class Op : uint8_t {
    None = 0,
#define TINCTOR_OP_ENUM(name, length) name,
    TINCTOR_TEMPLATES(TINCTOR_OP_ENUM)
#undef TINCTOR_OP_ENUM
        Count
};

constexpr int kOpCount = static_cast<int>(Op::Count);  // includes None

// Length of each operation's template, indexed by operation byte (0 for None).
constexpr std::array<uint8_t, kOpCount> kTemplateLength = {0,
#define TINCTOR_OP_LENGTH(name, length) length,
                                                           TINCTOR_TEMPLATES(TINCTOR_OP_LENGTH)
#undef TINCTOR_OP_LENGTH
};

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

// Bytes 1..5 of `prolog`: with its operation byte they make the six-byte valid-program marker.
constexpr uint8_t kPrologMarker[5] = {'T', 'n', 'c', 't', 'r'};
constexpr int kMarkerLength = 6;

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

static_assert(kTemplateOffset[static_cast<int>(Op::Prolog)] == 0, "prolog starts the block");
static_assert(kTemplateOffset[static_cast<int>(Op::Epilog)] + 7 == kTemplateBlockSize,
              "epilog ends the block");
static_assert(kTemplateLength[static_cast<int>(Op::Prolog)] +
                  kTemplateLength[static_cast<int>(Op::Epilog)] ==
              17);
static_assert(kTemplateBlockSize < 32768, "offsets are signed 16-bit");
