// The operation table: every variable, function, operator and internal piece of code of the
// expression language as a named row pointing into the template block, checked when
// the code compiles, and the two lookups by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/operations.h"

constexpr int kOpNameSize = 8;  // 7 characters and the NUL
constexpr int kOpRowCount = 113;

// One row of the table.
struct OpEntry {
    char name[kOpNameSize];  // NUL-terminated, at most 7 characters; empty ends the table
    int16_t argCount;        // arguments of a call; 0 or less: not a function
    int16_t templateOffset;  // from the start of kTemplateBlock
    int32_t templateLength;  // also the row's cost against the program budget
};

static_assert(sizeof(OpEntry) == 16);

// The 113 rows and the empty row that ends them.
using OpTable = std::array<OpEntry, kOpRowCount + 1>;

// A row named `name`, of the listed length, using the template of `op`.
template <std::size_t N>
constexpr OpEntry opRow(const char (&name)[N], int16_t argCount, Op op, int32_t length) {
    static_assert(N <= kOpNameSize, "a row name has at most 7 characters");
    OpEntry row{};
    for (std::size_t i = 0; i < N; ++i) row.name[i] = name[i];
    row.argCount = argCount;
    row.templateOffset = kTemplateOffset[static_cast<int>(op)];
    row.templateLength = length;
    return row;
}

// The rows of the language; rows on one line share one template. Each listed length is the
// row's cost and is checked against its template below.
// clang-format off
inline constexpr OpTable kOpTable = {{
    opRow("prolog", 0, Op::Prolog,     10),
    opRow("x",      0, Op::VarX,        3),
    opRow("xmin",   0, Op::VarXmin,     4),
    opRow("xmax",   0, Op::VarXmax,     4),
    opRow("X",      0, Op::VarXUpper,   4),
    opRow("y",      0, Op::VarY,        8),
    opRow("ymin",   0, Op::VarYmin,     4),
    opRow("ymax",   0, Op::VarYmax,     4),
    opRow("Y",      0, Op::VarYUpper,   4),
    opRow("p",      0, Op::VarP,        4),
    opRow("pmin",   0, Op::VarPmin,     4),
    opRow("pmax",   0, Op::VarPmax,     4),
    opRow("P",      0, Op::VarPUpper,   4),
    opRow("t",      0, Op::VarT,        4),
    opRow("tmin",   0, Op::VarTmin,     4),
    opRow("tmax",   0, Op::VarTmax,     4),
    opRow("total",  0, Op::VarTotal,    4),
    opRow("T",      0, Op::VarTUpper,   4),
    opRow("a0",     0, Op::SrcA0,      12), opRow("a",    0, Op::SrcA0,      12),
    opRow("r0",     0, Op::SrcR0,      12), opRow("r",    0, Op::SrcR0,      12),
    opRow("g0",     0, Op::SrcG0,      12), opRow("g",    0, Op::SrcG0,      12),
    opRow("b0",     0, Op::SrcB0,      11), opRow("b",    0, Op::SrcB0,      11),
    opRow("c0",     0, Op::SrcC0,      17), opRow("c",    0, Op::SrcC0,      17),
    opRow("a1",     0, Op::SrcA1,      12),
    opRow("r1",     0, Op::SrcR1,      12),
    opRow("g1",     0, Op::SrcG1,      12),
    opRow("b1",     0, Op::SrcB1,      11),
    opRow("c1",     0, Op::SrcC1,      17),
    opRow("number", 0, Op::Number,      2),
    opRow("R",      0, Op::Const255,    6), opRow("G",    0, Op::Const255,    6),
    opRow("B",      0, Op::Const255,    6), opRow("C",    0, Op::Const255,    6),
    opRow("dmin",   0, Op::ConstDmin,   6),
    opRow("mmin",   0, Op::ConstMmin,   3),
    opRow("D",      0, Op::ConstDmax,   6), opRow("dmax", 0, Op::ConstDmax,   6),
    opRow("d",      0, Op::PolarD,    116),
    opRow("M",      0, Op::PolarDiag,  69), opRow("mmax", 0, Op::PolarDiag,  69),
    opRow("m",      0, Op::PolarM,     84),
    opRow("i",      0, Op::LumaI0,     48), opRow("i0",   0, Op::LumaI0,     48),
    opRow("u",      0, Op::ChromaU0,   38), opRow("u0",   0, Op::ChromaU0,   38),
    opRow("v",      0, Op::ChromaV0,   39), opRow("v0",   0, Op::ChromaV0,   39),
    opRow("i1",     0, Op::LumaI1,     48),
    opRow("u1",     0, Op::ChromaU1,   38),
    opRow("v1",     0, Op::ChromaV1,   39),
    opRow("negate", 0, Op::Negate,      2),
    opRow("min",    2, Op::FnMin,       7),
    opRow("max",    2, Op::FnMax,       7),
    opRow("abs",    1, Op::FnAbs,       9),
    opRow("add",    3, Op::FnAdd,      10),
    opRow("sub",    3, Op::FnSub,      10),
    opRow("dif",    2, Op::FnDif,      12),
    opRow("ctl",    1, Op::FnCtl,      15),
    opRow("val",    3, Op::FnVal,      26),
    opRow("map",    2, Op::FnMap,      25),
    opRow("scl",    5, Op::FnScl,      29),
    opRow("sqr",    1, Op::FnSqr,      33), opRow("sqrt", 1, Op::FnSqr,      33),
    opRow("get",    1, Op::FnGet,      18),
    opRow("put",    2, Op::FnPut,      17),
    opRow("rnd",    2, Op::FnRnd,      71),
    opRow("rad",    3, Op::FnRad0,    171), opRow("rad0", 3, Op::FnRad0,    171),
    opRow("src",    3, Op::FnSrc0,     82), opRow("src0", 3, Op::FnSrc0,     82),
    opRow("rad1",   3, Op::FnRad1,    171),
    opRow("src1",   3, Op::FnSrc1,     82),
    opRow("mix",    4, Op::FnMix,      28),
    opRow("cnv0",  10, Op::FnCnv0,    202), opRow("cnv",  10, Op::FnCnv0,    202),
    opRow("cnv1",  10, Op::FnCnv1,    202),
    opRow("c2m",    2, Op::FnC2m,      57),
    opRow("c2d",    2, Op::FnC2d,      92),
    opRow("r2y",    2, Op::FnR2y,      35),
    opRow("r2x",    2, Op::FnR2x,      29),
    opRow("tan",    1, Op::FnTan,      59),
    opRow("sin",    1, Op::FnSin,      30),
    opRow("cos",    1, Op::FnCos,      25),
    opRow("debug",  0, Op::VarDebug,    4),
    opRow("error",  0, Op::Error,       3),
    opRow("epilog", 0, Op::Epilog,      7),
    // Operators: appended by the parser for operator tokens, never written as identifiers.
    opRow("+",      0, Op::OpAdd,       3),
    opRow("-",      0, Op::OpSub,       5),
    opRow("*",      0, Op::OpMul,       3),
    opRow("/",      0, Op::OpDiv,       9),
    opRow("%",      0, Op::OpMod,      11),
    opRow("&&",     0, Op::OpLogAnd,   19),
    opRow("||",     0, Op::OpLogOr,    19),
    opRow("!",      0, Op::OpNot,      10),
    opRow("~",      0, Op::OpCompl,     2),
    opRow("&",      0, Op::OpAnd,       3),
    opRow("|",      0, Op::OpOr,        3),
    opRow("^",      0, Op::OpXor,       3),
    opRow("<<",     0, Op::OpShl,       4),
    opRow(">>",     0, Op::OpShr,       4),
    opRow("==",     0, Op::OpEq,       13),
    opRow("!=",     0, Op::OpNe,       11),
    opRow("<",      0, Op::OpLt,       12),
    opRow("<=",     0, Op::OpLe,       12),
    opRow(">",      0, Op::OpGt,       12),
    opRow(">=",     0, Op::OpGe,       12),
    opRow(",",      0, Op::OpComma,     1),
    opRow("?",      0, Op::OpCond,      8),
    OpEntry{},  // the empty name ends the table
}};

// The rows that only the compiler appends; a formula cannot name them (they are rejected like a
// name that no row has), since none of them has a sound meaning in the middle of a body.
inline constexpr const char* kInternalRowNames[] = {"prolog", "epilog", "number", "negate",
                                                    "error"};
// clang-format on

// Exact, case-sensitive comparison of a row name with a NUL-terminated text. Stops at the first
// difference, so a text of 8 or more characters never matches and is read no further.
constexpr bool sameName(const char (&rowName)[kOpNameSize], const char* text) {
    for (int i = 0; i < kOpNameSize; ++i) {
        if (rowName[i] != text[i]) return false;
        if (rowName[i] == '\0') return true;
    }
    return false;
}

struct ArgCountLookup {
    bool found;
    int16_t argCount;  // 0 when not found
};

struct TemplateLookup {
    bool found;
    const uint8_t* code;  // nullptr when not found
    int32_t length;       // 0 when not found
};

// Linear walk from the first row to the empty one; the first row with the name wins. Gives the
// row's index, -1 when no row has the name. (An index rather than a pointer: GCC's
// UndefinedBehaviorSanitizer makes pointer comparisons non-constant.)
constexpr int rowIndex(const OpTable& table, const char* name) {
    for (int i = 0; i < static_cast<int>(table.size()) && table[i].name[0] != '\0'; ++i) {
        if (sameName(table[i].name, name)) return i;
    }
    return -1;
}

constexpr ArgCountLookup lookupArgCount(const OpTable& table, const char* name) {
    const int row = rowIndex(table, name);
    if (row < 0) return {false, 0};
    return {true, table[row].argCount};
}

constexpr TemplateLookup lookupTemplate(const OpTable& table, const char* name) {
    const int row = rowIndex(table, name);
    if (row < 0) return {false, nullptr, 0};
    return {true, kTemplateBlock.data() + table[row].templateOffset, table[row].templateLength};
}

constexpr bool isInternalRow(const char* name) {
    for (const char* internal : kInternalRowNames) {
        int i = 0;
        while (internal[i] != '\0' && internal[i] == name[i]) ++i;
        if (internal[i] == '\0' && name[i] == '\0') return true;
    }
    return false;
}

// Checks of the table against the template block.
namespace op_table_checks {

constexpr bool endsWithOneEmptyRow() {
    for (int i = 0; i < kOpRowCount; ++i) {
        if (kOpTable[i].name[0] == '\0') return false;
    }
    const OpEntry& last = kOpTable[kOpRowCount];
    for (char c : last.name) {
        if (c != '\0') return false;
    }
    return last.argCount == 0 && last.templateOffset == 0 && last.templateLength == 0;
}

constexpr bool namesAreShortAndUnique() {
    for (int i = 0; i < kOpRowCount; ++i) {
        if (kOpTable[i].name[kOpNameSize - 1] != '\0') return false;
        for (int j = 0; j < i; ++j) {
            if (sameName(kOpTable[j].name, kOpTable[i].name)) return false;
        }
    }
    return true;
}

// Each row points at the start of a template whose length is the row's listed length.
constexpr bool rowsMatchTemplates() {
    for (int i = 0; i < kOpRowCount; ++i) {
        const OpEntry& row = kOpTable[i];
        if (row.templateOffset < 0 || row.templateOffset >= kTemplateBlockSize) return false;
        const int op = kTemplateBlock[row.templateOffset];
        if (op <= 0 || op >= kOpCount || kTemplateOffset[op] != row.templateOffset) return false;
        if (kTemplateLength[op] != row.templateLength) return false;
    }
    return true;
}

// No template of the block is left without a row.
constexpr bool everyTemplateHasARow() {
    for (int op = 1; op < kOpCount; ++op) {
        bool used = false;
        for (int i = 0; i < kOpRowCount; ++i)
            used |= kOpTable[i].templateOffset == kTemplateOffset[op];
        if (!used) return false;
    }
    return true;
}

constexpr bool internalRowsExist() {
    for (const char* name : kInternalRowNames) {
        if (!lookupArgCount(kOpTable, name).found) return false;
    }
    return true;
}

static_assert(kOpTable.size() == 114, "113 rows and the terminator");
static_assert(endsWithOneEmptyRow(), "only the last row has an empty name, and it is all zero");
static_assert(namesAreShortAndUnique(), "names are unique and at most 7 characters");
static_assert(rowsMatchTemplates(), "each row's length is that of its template");
static_assert(everyTemplateHasARow(), "every template of the block is named by a row");
static_assert(internalRowsExist());
static_assert(kOpTable[0].templateOffset == 0, "prolog is at the start of the block");
static_assert(lookupArgCount(kOpTable, "cnv").argCount == 10);
static_assert(!lookupArgCount(kOpTable, "Sin").found);
static_assert(kOpTable[rowIndex(kOpTable, "sqrt")].templateOffset ==
              kOpTable[rowIndex(kOpTable, "sqr")].templateOffset);

}  // namespace op_table_checks
