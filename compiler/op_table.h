// The operation table: every name of the expression language (variables, functions, operators
// and the internal pieces of code) as a row pointing into the template block, made from the
// operations and checked when the code compiles, and the two lookups by name. A help text walks
// kOpTable up to the empty row and finds each row's kind, arguments and meaning through
// operationOf(opOfRow(row)).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/operations.h"

constexpr int kOpNameSize = 8;  // 7 characters and the NUL

// One row for each name of each operation ("sqr sqrt" is two rows).
constexpr int kOpRowCount = [] {
    int rows = 0;
    for (int op = 1; op < kOpCount; ++op) {
        const char* names = kOperations[op].names;
        if (names[0] != '\0') ++rows;
        for (int at = 0; names[at] != '\0'; ++at) rows += names[at] == ' ' ? 1 : 0;
    }
    return rows;
}();

// One row of the table.
struct OpEntry {
    char name[kOpNameSize];  // NUL-terminated, at most 7 characters; empty ends the table
    int16_t argCount;        // arguments of a call; 0 or less: not a function
    int16_t templateOffset;  // from the start of kTemplateBlock
    int32_t templateLength;  // also the row's cost against the program budget
};

// The layout of a row is part of the module's format: 16 bytes, little-endian fields at fixed
// offsets, whatever the compiler would choose.
static_assert(sizeof(OpEntry) == 16);
static_assert(offsetof(OpEntry, name) == 0);
static_assert(offsetof(OpEntry, argCount) == 8);
static_assert(offsetof(OpEntry, templateOffset) == 10);
static_assert(offsetof(OpEntry, templateLength) == 12);

// Every row and the empty row that ends them.
using OpTable = std::array<OpEntry, kOpRowCount + 1>;

// The rows in opcode order, each name of an operation a row of its own, in the order the
// operation lists them; every row of one operation points at its one template.
inline constexpr OpTable kOpTable = [] {
    OpTable table{};
    int row = 0;
    for (int op = 1; op < kOpCount; ++op) {
        const char* names = kOperations[op].names;
        for (int at = 0; names[at] != '\0';) {
            OpEntry& entry = table[row++];
            for (int i = 0; names[at] != '\0' && names[at] != ' '; ++i, ++at) {
                if (i < kOpNameSize) entry.name[i] = names[at];  // an 8th fails the checks
            }
            if (names[at] == ' ') ++at;
            entry.argCount = kOperations[op].argCount;
            entry.templateOffset = kTemplateOffset[op];
            entry.templateLength = kOperations[op].length;
        }
    }
    return table;  // the rows after the last stay zero: the empty name ends the table
}();

// The operation whose template a row points at.
constexpr Op opOfRow(const OpEntry& row) {
    return static_cast<Op>(kTemplateBlock[row.templateOffset]);
}

// The first row of each operation, by opcode; -1 for None.
inline constexpr std::array<int16_t, kOpCount> kRowOfOp = [] {
    std::array<int16_t, kOpCount> rows{};
    rows.fill(-1);
    for (int i = kOpRowCount - 1; i >= 0; --i) {
        rows[static_cast<int>(opOfRow(kOpTable[i]))] = static_cast<int16_t>(i);
    }
    return rows;
}();

// The index of the row through which the compiler appends `op` when its grammar, not a name in
// the formula, calls for it (an operator, a literal, prolog and epilog); -1 for None and for any
// value that is no operation.
constexpr int rowOfOp(Op op) {
    const int code = static_cast<int>(op);
    if (code <= 0 || code >= kOpCount) return -1;
    return kRowOfOp[code];
}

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

// The rows that only the compiler appends (`prolog`, `epilog`, `number`, `negate`, `error`); a
// formula cannot name them (they are rejected like a name that no row has), since none of them
// has a sound meaning in the middle of a body.
constexpr bool isInternalRow(const char* name) {
    const int row = rowIndex(kOpTable, name);
    return row >= 0 && operationOf(opOfRow(kOpTable[row])).kind == OpKind::Internal;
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

// Every operation has a row, and it points at the operation's own template.
constexpr bool everyOperationHasARow() {
    for (int op = 1; op < kOpCount; ++op) {
        const int row = rowOfOp(static_cast<Op>(op));
        if (row < 0 || kOpTable[row].templateOffset != kTemplateOffset[op]) return false;
    }
    return rowOfOp(Op::None) < 0 && rowOfOp(Op::Count) < 0;
}

static_assert(endsWithOneEmptyRow(), "only the last row has an empty name, and it is all zero");
static_assert(namesAreShortAndUnique(), "names are unique and at most 7 characters");
static_assert(rowsMatchTemplates(), "each row's length is that of its template");
static_assert(everyOperationHasARow(), "every template of the block is named by a row");
static_assert(isInternalRow("prolog") && isInternalRow("epilog") && isInternalRow("number") &&
              isInternalRow("negate") && isInternalRow("error"));
static_assert(kOpTable[0].templateOffset == 0, "prolog is at the start of the block");
static_assert(lookupArgCount(kOpTable, "cnv").argCount == 10);
static_assert(!lookupArgCount(kOpTable, "Sin").found);
static_assert(kOpTable[rowIndex(kOpTable, "sqrt")].templateOffset ==
              kOpTable[rowIndex(kOpTable, "sqr")].templateOffset);

}  // namespace op_table_checks
