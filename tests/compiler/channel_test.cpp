// Channel compilation: the program budget at its limit and one past it, error spans (offsets,
// long tokens), compileAll with its status, flags and reasons, the valid-program marker, and the
// reason texts.
#include "compiler/channel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/filter_state.h"
#include "tests/compiler/program_rows.h"
#include "tests/support/formula_fixture.h"

namespace {

using compiler_test::canonicalRows;
using compiler_test::compile;
using compiler_test::Compiled;
using compiler_test::sequenceCosting;

TEST(Channel, ProgramOf2047BytesIsAcceptedAnd2048Refused) {
    const std::string fits = sequenceCosting(2047 - 17);
    ASSERT_LE(fits.size(), 1023u);
    const Compiled accepted = compile(fits);
    EXPECT_EQ(accepted.failed, 0);
    EXPECT_EQ(accepted.reason, CompileReason::None);
    EXPECT_EQ(accepted.codeLength, 2047);
    EXPECT_EQ(accepted.code[2047], 0xEE);  // the last byte of the capacity is never used
    EXPECT_EQ(accepted.start, static_cast<int32_t>(fits.size()));

    // One byte more: the epilog would end exactly at the limit.
    const std::string over = sequenceCosting(2048 - 17);
    const Compiled refused = compile(over);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(refused.reason, CompileReason::TooLong);
    EXPECT_EQ(refused.codeLength, 3);
    EXPECT_EQ(refused.rows(), "error");
    EXPECT_EQ(refused.start, static_cast<int32_t>(over.size()));  // empty, at the end
    EXPECT_EQ(refused.end, static_cast<int32_t>(over.size()));
}

TEST(Channel, LiteralWhoseValueBytesDoNotFit) {
    // The literal starts at 2042: `number` ends at 2044, its value would end at 2048.
    const std::string prefix = sequenceCosting(2031) + ",";
    const Compiled out = compile(prefix + "5");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.reason, CompileReason::TooLong);
    EXPECT_EQ(out.rows(), "error epilog");
    EXPECT_EQ(out.start, static_cast<int32_t>(prefix.size()));  // the literal
    EXPECT_EQ(out.end, static_cast<int32_t>(prefix.size()) + 1);
}

TEST(Channel, LiteralWhoseNumberTemplateDoesNotFit) {
    // The literal starts at 2046: `number` would end at 2048. The value bytes are still
    // appended, behind the error program, and count in the code length.
    const std::string prefix = sequenceCosting(2035) + ",";
    const Compiled out = compile(prefix + "0x12345678");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.reason, CompileReason::TooLong);
    EXPECT_EQ(out.codeLength, 3 + 4 + 7);
    EXPECT_EQ(compiler_test::decodeProgram(out.code.data(), 3), "error");
    EXPECT_EQ(out.code[3], 0x78);
    EXPECT_EQ(out.code[4], 0x56);
    EXPECT_EQ(out.code[5], 0x34);
    EXPECT_EQ(out.code[6], 0x12);
    EXPECT_EQ(compiler_test::decodeProgram(out.code.data() + 7, 7), "epilog");
    EXPECT_EQ(out.start, static_cast<int32_t>(prefix.size()));
    EXPECT_EQ(out.end, static_cast<int32_t>(prefix.size()) + 10);
}

TEST(Channel, TopLevelCommaThatOverflows) {
    // The body fills the program to 2047: the next comma does not fit.
    const std::string prefix = sequenceCosting(2037);
    const Compiled out = compile(prefix + ",x");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.reason, CompileReason::TooLong);
    EXPECT_EQ(out.rows(), "error epilog");
    EXPECT_EQ(out.start, static_cast<int32_t>(prefix.size()));
    EXPECT_EQ(out.end, static_cast<int32_t>(prefix.size()) + 1);
}

TEST(Channel, OverflowAtARowReportsTheTokenCurrentWhenItFailed) {
    // A variable is appended after its name was left: the span is the token behind it.
    const std::string prefix = sequenceCosting(2030) + ",";  // 2041 before the last operand
    const Compiled out = compile(prefix + "r )");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.reason, CompileReason::TooLong);
    EXPECT_EQ(out.start, static_cast<int32_t>(prefix.size()) + 2);
    EXPECT_EQ(out.end, static_cast<int32_t>(prefix.size()) + 3);
}

TEST(Channel, SmallCapacities) {
    struct Case {
        int32_t capacity;
        int32_t failed;
        int32_t codeLength;
    };
    // Below 4 not even the error program fits; below 11 not the prolog; from 11 the error
    // program and the epilog behind it.
    for (const Case c : {Case{0, 1, 0}, Case{3, 1, 0}, Case{4, 1, 3}, Case{10, 1, 3},
                         Case{11, 1, 10}, Case{20, 1, 3}, Case{21, 0, 20}}) {
        SCOPED_TRACE(c.capacity);
        const Compiled out = compile("x", c.capacity);
        EXPECT_EQ(out.failed, c.failed);
        EXPECT_EQ(out.codeLength, c.codeLength);
        EXPECT_EQ(out.reason, c.failed ? CompileReason::TooLong : CompileReason::None);
        EXPECT_GE(out.start, 0);
        EXPECT_LE(out.start, out.end);
        EXPECT_LE(out.end, 1);
    }
}

TEST(Channel, SpanCountsFromTheStartOfTheCompiledPart) {
    const char* text = "abc x + $ def";
    int32_t start = 4;
    int32_t end = 9;
    uint8_t program[kProgramCapacity];
    int32_t capacity = kProgramCapacity;
    CompileReason reason;
    EXPECT_EQ(compileChannel(text, &start, &end, program, &capacity, &reason), 1);
    EXPECT_EQ(start, 4);  // the `$`, counted from "x"
    EXPECT_EQ(end, 5);
    EXPECT_EQ(capacity, 13);
    EXPECT_EQ(reason, CompileReason::MissingOperand);

    // The text is never read at or beyond end.
    start = 0;
    end = 3;
    capacity = kProgramCapacity;
    EXPECT_EQ(compileChannel("x + 1", &start, &end, program, &capacity), 1);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 3);
}

TEST(Channel, LongTokensAreCoveredByTheirLast255Characters) {
    for (const int length : {255, 256, 300, 1023}) {
        SCOPED_TRACE(length);
        const Compiled out = compile(std::string(static_cast<size_t>(length), 'q'));
        EXPECT_EQ(out.failed, 1);
        EXPECT_EQ(out.reason, CompileReason::UnknownName);
        EXPECT_EQ(out.end, length);
        EXPECT_EQ(out.start, length - 255);
    }
    // A long number is converted from its first 255 digits.
    const Compiled zeros = compile(std::string(299, '0') + "9");
    EXPECT_EQ(zeros.failed, 0);
    EXPECT_EQ(zeros.rows(), canonicalRows("prolog number:0 epilog"));
    const Compiled bad = compile(std::string(254, '0') + "9");
    EXPECT_EQ(bad.failed, 1);
    EXPECT_EQ(bad.reason, CompileReason::BadNumber);
}

struct State {
    std::unique_ptr<FilterState> state = std::make_unique<FilterState>();  // zero-filled
    void setFormula(int channel, std::string_view text) {
        ::setFormula(state->params, channel, text);
    }
};

TEST(Channel, CompileAllFillsTheStatusAndFlags) {
    State s;
    s.setFormula(0, "r");
    s.setFormula(1, "min(1)");
    s.setFormula(2, "1 2");
    s.setFormula(3, "");
    s.state->needsCompile = 1;
    s.state->previewDirty = 0;
    CompileReason reasons[4];
    compileAll(s.state.get(), &s.state->params, reasons);
    const CompileStatus& status = s.state->status;
    const int32_t failed[4] = {0, 1, 1, 1};
    const int32_t start[4] = {1, 5, 2, 0};
    const int32_t end[4] = {1, 6, 3, 0};
    const int32_t codeLength[4] = {29, 10, 23, 10};
    const CompileReason reason[4] = {CompileReason::None, CompileReason::WrongArgCount,
                                     CompileReason::UnexpectedToken, CompileReason::MissingOperand};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status.failed[i], failed[i]);
        EXPECT_EQ(status.errorStart[i], start[i]);
        EXPECT_EQ(status.errorEnd[i], end[i]);
        EXPECT_EQ(status.codeLength[i], codeLength[i]);
        EXPECT_EQ(reasons[i], reason[i]);
    }
    EXPECT_EQ(s.state->needsCompile, 0);
    EXPECT_EQ(s.state->previewDirty, 1);
    EXPECT_EQ(compiler_test::decodeProgram(s.state->program[0].code, 29),
              canonicalRows("prolog r epilog"));
    EXPECT_EQ(compiler_test::decodeProgram(s.state->program[2].code, 23),
              canonicalRows("prolog number:1 epilog"));
    EXPECT_EQ(compiler_test::decodeProgram(s.state->program[3].code, 10), "error epilog");

    // Without the reasons, the same status.
    compileAll(s.state.get(), &s.state->params);
    EXPECT_EQ(status.errorStart[1], 5);
}

TEST(Channel, CompileAllReadsAFormulaOnlyWithinItsBytes) {
    State s;
    s.setFormula(2, std::string(1024, 'x'));  // no NUL within its 1024 bytes
    s.setFormula(3, "y");
    compileAll(s.state.get(), &s.state->params);
    EXPECT_EQ(s.state->status.failed[2], 1);
    EXPECT_EQ(s.state->status.errorEnd[2], 1024);
    EXPECT_EQ(s.state->status.errorStart[2], 1024 - 255);
    EXPECT_EQ(s.state->status.failed[3], 0);
}

TEST(Channel, CompileAllOfTheLongestFittingProgram) {
    State s;
    const std::string fits = sequenceCosting(2030);
    for (int i = 0; i < 4; ++i) s.setFormula(i, fits);
    s.setFormula(3, sequenceCosting(2031));
    compileAll(s.state.get(), &s.state->params);
    EXPECT_EQ(s.state->status.codeLength[0], 2047);
    EXPECT_EQ(s.state->status.failed[0], 0);
    EXPECT_EQ(s.state->status.failed[3], 1);
    EXPECT_EQ(s.state->status.codeLength[3], 3);
}

TEST(Channel, ValidProgramMarker) {
    State s;
    // A new state: zero storage fails the marker.
    EXPECT_FALSE(hasValidProgramMarker(s.state->program[0]));

    s.setFormula(0, "x");
    s.setFormula(1, "foo");
    compileAll(s.state.get(), &s.state->params);
    EXPECT_TRUE(hasValidProgramMarker(s.state->program[0]));   // compiled
    EXPECT_FALSE(hasValidProgramMarker(s.state->program[1]));  // the error program
    EXPECT_FALSE(hasValidProgramMarker(s.state->program[2]));  // ""

    // Channel 0 failed: the marker is missing, and the next compilation gives the same result.
    s.setFormula(0, "x +");
    compileAll(s.state.get(), &s.state->params);
    EXPECT_FALSE(hasValidProgramMarker(s.state->program[0]));
    const CompileStatus first = s.state->status;
    compileAll(s.state.get(), &s.state->params);
    EXPECT_EQ(std::memcmp(&first, &s.state->status, sizeof first), 0);

    // A stopped compilation keeps a complete program, marker included.
    s.setFormula(0, "x(1)");
    compileAll(s.state.get(), &s.state->params);
    EXPECT_EQ(s.state->status.failed[0], 1);
    EXPECT_TRUE(hasValidProgramMarker(s.state->program[0]));

    // Only the first six bytes count, all of them.
    for (int i = 0; i < kMarkerLength; ++i) {
        ChannelProgram program = s.state->program[0];
        program.code[i] ^= 1;
        EXPECT_FALSE(hasValidProgramMarker(program)) << i;
    }
    ChannelProgram program = s.state->program[0];
    program.code[kMarkerLength] ^= 1;
    EXPECT_TRUE(hasValidProgramMarker(program));
}

TEST(Channel, ReasonTexts) {
    std::set<std::string> texts;
    for (int r = 0; r <= static_cast<int>(CompileReason::TooDeep); ++r) {
        const std::string text = compileReasonText(static_cast<CompileReason>(r));
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
        for (const char c : text) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(texts.insert(text).second);
    }
    EXPECT_STREQ(compileReasonText(CompileReason::UnknownName), "unknown name");
    EXPECT_STREQ(compileReasonText(CompileReason::MissingParen), "missing closing parenthesis");
    EXPECT_STREQ(compileReasonText(CompileReason::WrongArgCount), "wrong number of arguments");
    EXPECT_STREQ(compileReasonText(CompileReason::TooLong), "formula too long");
    EXPECT_STREQ(compileReasonText(CompileReason::UnexpectedToken), "unexpected token");
    EXPECT_STREQ(compileReasonText(CompileReason::TooDeep), "formula nested too deeply");
}

}  // namespace
