// The operation table against its golden file (golden/op_rows.txt), the rows against the
// operations they are made from, the lookups by name, and the template block the rows point into.
#include "compiler/op_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/compiler/op_rows_text.h"
#include "tests/compiler/program_rows.h"

namespace {

using compiler_test::namesOf;
using compiler_test::operations;

// Checks the table as rendered text, row by row against operations(), and through lookups by name.
// For the golden comparison opRowsText writes the live table, linesOf cuts both texts into lines
// and lineDiff names those that differ. The remaining tests walk kOpTable or operations() and
// follow each row to its bytes in kTemplateBlock. They only read this data, so they can run in any
// order.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that differ, "-" for the golden file and "+" for the live table, each with its line
// number, found through the longest common run of lines.
std::string lineDiff(const std::vector<std::string>& golden, const std::vector<std::string>& live) {
    const size_t n = golden.size();
    const size_t m = live.size();
    // common[i][j] is the length of the longest common subsequence of golden from line i and live
    // from line j. The extra row and column stay 0 and stand for an empty rest.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end, because each cell needs its neighbours at i + 1 and j + 1. Testing
    // before the decrement lets the unsigned index stop after 0 without wrapping into the loop
    // body.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            common[i][j] = golden[i] == live[j] ? common[i + 1][j + 1] + 1
                                                : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::string out;
    size_t i = 0;
    size_t j = 0;
    // Runs until both sides are used up, so lines left over at the end of either one are reported
    // too.
    while (i < n || j < m) {
        if (i < n && j < m && golden[i] == live[j]) {
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // A golden line is dropped when that keeps at least as many common lines as skipping a
            // live one. On a tie "-" therefore comes before "+": for a b c against a x c both
            // choices keep 1, giving "-2: b" and then "+2: x". The test for j == m comes first in
            // the condition because common[i][j + 1] does not exist there.
            out += "-" + std::to_string(i + 1) + ": " + golden[i] + "\n";
            ++i;
        } else {
            // Reached when golden is used up or skipping the live line keeps more in common. Line
            // numbers count from 1 in the file they belong to.
            out += "+" + std::to_string(j + 1) + ": " + live[j] + "\n";
            ++j;
        }
    }
    return out;
}

// Every row, every template byte and the order of the rows are what the golden file holds. A
// change that is meant (a new operation) is written there again by update_op_rows_golden and
// shows in the diff of the commit.
TEST(OpTable, IsTheGoldenTable) {
    // Binary mode keeps line ends untranslated, so the comparison is byte for byte on every
    // platform.
    std::ifstream file(TINCTOR_OP_ROWS_GOLDEN, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << TINCTOR_OP_ROWS_GOLDEN;
    std::ostringstream golden;
    golden << file.rdbuf();
    const std::string live = compiler_test::opRowsText();
    // The full texts decide, not the diff, so a difference that splitting into lines hides, such
    // as a lacking final newline, still fails.
    if (golden.str() != live) {
        ADD_FAILURE() << "the operation table differs from " << TINCTOR_OP_ROWS_GOLDEN
                      << " (- golden, + live):\n"
                      << lineDiff(linesOf(golden.str()), linesOf(live))
                      << "If the change is meant, write the file again with\n"
                         "  cmake --build build/native --target update_op_rows_golden\n";
    }
}

// Covers a replaced, an added and a removed line. With "b" added, lines after it still match, so
// "c" is not reported although its number shifts from 2 to 3.
TEST(OpTable, GoldenDiffNamesTheChangedLines) {
    EXPECT_EQ(lineDiff({"a", "b", "c"}, {"a", "b", "c"}), "");
    EXPECT_EQ(lineDiff({"a", "b", "c"}, {"a", "x", "c"}), "-2: b\n+2: x\n");
    EXPECT_EQ(lineDiff({"a", "c"}, {"a", "b", "c"}), "+2: b\n");
    EXPECT_EQ(lineDiff({"a", "b", "c"}, {"a", "c"}), "-2: b\n");
}

// Four zero bytes shrink to "00*4", while the two 07 bytes stay apart because a run is shortened
// only from three on.
TEST(OpTable, TemplateBytesTextWritesRuns) {
    const uint8_t bytes[] = {0x01, 0x54, 0x00, 0x00, 0x00, 0x00, 0x07, 0x07};
    EXPECT_EQ(compiler_test::templateBytesText(bytes, 8), "01 54 00*4 07 07");
    EXPECT_EQ(compiler_test::templateBytesText(bytes, 0), "");
}

// Each name of an operation is a row of its own, in the operation's order, and all of them
// point at its one template; different operations have different templates.
TEST(OpTable, RowsAreTheNamesOfTheOperations) {
    // Runs on across all operations, so a row that is missing, extra or out of order shifts the
    // checks that follow it.
    int row = 0;
    std::set<int> offsets;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.names);
        const std::vector<std::string> names = namesOf(op);
        ASSERT_FALSE(names.empty());
        const int16_t offset = kOpTable[row].templateOffset;
        // insert reports false for an offset already seen, which means two operations share a
        // template.
        EXPECT_TRUE(offsets.insert(offset).second);
        for (const std::string& name : names) {
            ASSERT_LT(row, kOpRowCount);
            EXPECT_EQ(kOpTable[row].name, name);
            EXPECT_EQ(kOpTable[row].argCount, op.argCount);
            EXPECT_EQ(kOpTable[row].templateLength, op.length);
            EXPECT_EQ(kOpTable[row].templateOffset, offset);
            // Compares addresses: the row must lead back to this very operation, not to one with
            // equal contents.
            EXPECT_EQ(&operationOf(opOfRow(kOpTable[row])), &op);
            ++row;
        }
    }
    // Catches rows left over after the last operation.
    EXPECT_EQ(row, kOpRowCount);
    EXPECT_EQ(kOpTable[kOpRowCount].name[0], '\0');
}

TEST(OpTable, RowsPointAtTheirTemplates) {
    for (int i = 0; i < kOpRowCount; ++i) {
        const OpEntry& row = kOpTable[i];
        SCOPED_TRACE(row.name);
        const TemplateLookup found = lookupTemplate(kOpTable, row.name);
        ASSERT_TRUE(found.found);
        // The lookup goes by name alone, so a name listed twice with different templates would
        // fail here for one of its rows.
        EXPECT_EQ(found.code, kTemplateBlock.data() + row.templateOffset);
        EXPECT_EQ(found.length, row.templateLength);
        // The first byte of a template is the number of its operation. It is checked to lie
        // between 1 and kOpCount - 1 before it is used as an index into kTemplateLength.
        const int op = found.code[0];
        ASSERT_GT(op, 0);
        ASSERT_LT(op, kOpCount);
        EXPECT_EQ(found.code, templateOf(static_cast<Op>(op)));
        EXPECT_EQ(kTemplateLength[op], row.templateLength);
        EXPECT_LE(row.templateOffset + row.templateLength, kTemplateBlockSize);
    }
    EXPECT_EQ(lookupTemplate(kOpTable, "prolog").code, kTemplateBlock.data());
    const TemplateLookup epilog = lookupTemplate(kOpTable, "epilog");
    // The epilog template closes the block, whatever place its row has in the table.
    EXPECT_EQ(epilog.code + epilog.length, kTemplateBlock.data() + kTemplateBlockSize);
}

TEST(OpTable, SeparatelyListedRowsHaveTheirOwnTemplates) {
    // Same length, different meaning: they must not share a template.
    for (const auto& pair : {std::pair{"xmax", "X"},
                             {"ymax", "Y"},
                             {"pmax", "P"},
                             {"tmax", "T"},
                             {"total", "T"},
                             {"D", "dmin"},
                             {"rad", "rad1"},
                             {"src", "src1"},
                             {"cnv", "cnv1"},
                             {"i", "i1"},
                             {"min", "max"},
                             {"add", "sub"}}) {
        SCOPED_TRACE(pair.first);
        // Compares addresses, not bytes, so the check is about separate places in the block. A
        // name that is not found gives a null pointer.
        EXPECT_NE(lookupTemplate(kOpTable, pair.first).code,
                  lookupTemplate(kOpTable, pair.second).code);
    }
}

TEST(OpTable, LookupIsExactAndCaseSensitive) {
    struct Case {
        const char* name;
        bool found;
        int16_t argCount;
    };
    // The misses sit close to real names: other case, a prefix ("mi"), a longer word ("minx"), a
    // trailing space, and a name followed by more characters ("xmin0000").
    const Case cases[] = {
        {"x", true, 0},         {"X", true, 0},        {"min", true, 2},       {"cnv", true, 10},
        {"cnv1", true, 10},     {"scl", true, 5},      {"mix", true, 4},       {"sqrt", true, 1},
        {"total", true, 0},     {"debug", true, 0},    {"||", true, 0},        {",", true, 0},
        {"Sin", false, 0},      {"SIN", false, 0},     {"XMIN", false, 0},     {"Xmin", false, 0},
        {"", false, 0},         {"mi", false, 0},      {"minx", false, 0},     {"min ", false, 0},
        {"xmin0000", false, 0}, {"totally", false, 0}, {"sqrtsqrt", false, 0}, {"_x", false, 0},
        {"e", false, 0},        {"=", false, 0},       {"&&&", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArgCountLookup args = lookupArgCount(kOpTable, c.name);
        EXPECT_EQ(args.found, c.found);
        // The count is 0 for a miss as well, so only found tells "Sin" from "x".
        EXPECT_EQ(args.argCount, c.argCount);
        const TemplateLookup code = lookupTemplate(kOpTable, c.name);
        EXPECT_EQ(code.found, c.found);
        // The code pointer is null exactly when the name was not found.
        EXPECT_EQ(code.code == nullptr, !c.found);
        if (!c.found) {
            EXPECT_EQ(code.length, 0);
        }
    }
}

TEST(OpTable, InternalRowsAreThoseOfInternalOperations) {
    for (const Operation& op : operations()) {
        for (const std::string& name : namesOf(op)) {
            SCOPED_TRACE(name);
            // isInternalRow sees only the name, so each name of an operation has to give the
            // answer its kind calls for.
            EXPECT_EQ(isInternalRow(name.c_str()), op.kind == OpKind::Internal);
        }
    }
    // "error" is internal, but a longer or shorter spelling of it is not: names are matched whole.
    EXPECT_FALSE(isInternalRow("errors"));
    EXPECT_FALSE(isInternalRow("err"));
    EXPECT_FALSE(isInternalRow(""));
}

}  // namespace
