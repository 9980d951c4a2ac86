// The operation table against the list of rows (transcribed here separately from the
// table itself), the lookups by name, and the template block the rows point into.
#include "compiler/op_table.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/compiler/expected_rows.h"
#include "tests/compiler/program_rows.h"

namespace {

using compiler_test::kExpectedRows;
using compiler_test::namesOf;

TEST(OpTable, HasExactlyTheRowsOfTheLanguage) {
    int names = 0;
    std::set<int> offsetsOfLines;
    for (const auto& line : kExpectedRows) {
        SCOPED_TRACE(line.names);
        const std::vector<std::string> lineNames = namesOf(line);
        const OpEntry* first = compiler_test::findRow(lineNames[0].c_str());
        ASSERT_NE(first, nullptr);
        for (const std::string& name : lineNames) {
            SCOPED_TRACE(name);
            ++names;
            const OpEntry* row = compiler_test::findRow(name.c_str());
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->argCount, line.argCount);
            EXPECT_EQ(row->templateLength, line.length);
            EXPECT_EQ(lookupArgCount(kOpTable, name.c_str()).argCount, line.argCount);
            // Rows on one line share one template.
            EXPECT_EQ(row->templateOffset, first->templateOffset);
        }
        // Rows on different lines do not.
        EXPECT_TRUE(offsetsOfLines.insert(first->templateOffset).second);
    }
    EXPECT_EQ(names, kOpRowCount);
    int rows = 0;
    while (kOpTable[rows].name[0] != '\0') ++rows;
    EXPECT_EQ(rows, kOpRowCount);
    EXPECT_EQ(static_cast<int>(offsetsOfLines.size()), kOpCount - 1);  // every template, once
}

TEST(OpTable, RowsPointAtTheirTemplates) {
    for (int i = 0; i < kOpRowCount; ++i) {
        const OpEntry& row = kOpTable[i];
        SCOPED_TRACE(row.name);
        const TemplateLookup found = lookupTemplate(kOpTable, row.name);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(found.code, kTemplateBlock.data() + row.templateOffset);
        EXPECT_EQ(found.length, row.templateLength);
        const int op = found.code[0];
        ASSERT_GT(op, 0);
        ASSERT_LT(op, kOpCount);
        EXPECT_EQ(found.code, templateOf(static_cast<Op>(op)));
        EXPECT_EQ(kTemplateLength[op], row.templateLength);
        EXPECT_LE(row.templateOffset + row.templateLength, kTemplateBlockSize);
    }
    EXPECT_EQ(lookupTemplate(kOpTable, "prolog").code, kTemplateBlock.data());
    const TemplateLookup epilog = lookupTemplate(kOpTable, "epilog");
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
        EXPECT_EQ(args.argCount, c.argCount);
        const TemplateLookup code = lookupTemplate(kOpTable, c.name);
        EXPECT_EQ(code.found, c.found);
        EXPECT_EQ(code.code == nullptr, !c.found);
        if (!c.found) {
            EXPECT_EQ(code.length, 0);
        }
    }
}

TEST(OpTable, RowsHaveTheKindsOfTheLanguage) {
    const std::pair<compiler_test::Kind, OpKind> kinds[] = {
        {compiler_test::Kind::Variable, OpKind::Variable},
        {compiler_test::Kind::Function, OpKind::Function},
        {compiler_test::Kind::Internal, OpKind::Internal},
        {compiler_test::Kind::Operator, OpKind::Operator},
    };
    for (const auto& line : kExpectedRows) {
        OpKind expected = OpKind::Internal;
        for (const auto& [kind, opKind] : kinds) {
            if (kind == line.kind) expected = opKind;
        }
        for (const std::string& name : namesOf(line)) {
            SCOPED_TRACE(name);
            const OpEntry* row = compiler_test::findRow(name.c_str());
            ASSERT_NE(row, nullptr);
            const Operation& op = operationOf(opOfRow(*row));
            EXPECT_EQ(op.kind, expected);
            EXPECT_NE(std::string(op.meaning), "");
        }
    }
}

TEST(OpTable, InternalRowsAreTheFiveCompilerRows) {
    for (const auto& line : kExpectedRows) {
        for (const std::string& name : namesOf(line)) {
            SCOPED_TRACE(name);
            EXPECT_EQ(isInternalRow(name.c_str()), line.kind == compiler_test::Kind::Internal);
        }
    }
    EXPECT_FALSE(isInternalRow("errors"));
    EXPECT_FALSE(isInternalRow("err"));
    EXPECT_FALSE(isInternalRow(""));
}

}  // namespace
