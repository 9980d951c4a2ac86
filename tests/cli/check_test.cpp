// `tinctor check`: the module's own compiler reports the span and reason, printed as a caret
// under the formula line or as JSON; the exit status says whether any channel failed.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace {

struct CheckCase {
    const char* formula;  // for the red channel
    const char* heading;  // first line printed, "" when the formula compiles
    const char* caret;    // the formula line and the caret line
};
constexpr CheckCase kCases[] = {
    {"r", "", ""},
    {"r+", "red:1:3: missing operand", "    r+\n      ^\n"},
    {"foo(1) + r", "red:1:1: unknown name 'foo' (see tinctor help language for every name)",
     "    foo(1) + r\n    ^^^\n"},
    // What to write instead: the nearest name, the arguments a function takes, integers.
    {"sine(d)", "red:1:1: unknown name 'sine' (did you mean 'sin'?)", "    sine(d)\n    ^^^^\n"},
    {"Sin(d)", "red:1:1: unknown name 'Sin' (did you mean 'sin'?)", "    Sin(d)\n    ^^^\n"},
    {"min(1)", "red:1:6: wrong number of arguments: min takes 2 arguments (a, b)",
     "    min(1)\n         ^\n"},
    {"max(min(1, 2, 3), 4)", "red:1:13: wrong number of arguments: min takes 2 arguments (a, b)",
     "    max(min(1, 2, 3), 4)\n                ^\n"},
    {"g * 1.5",
     "red:1:6: unexpected '.': the language has no fractions, only integers (for g * 1.5 write "
     "g * 3 / 2)",
     "    g * 1.5\n         ^\n"},
    {"min(1 2)", "red:1:7: missing comma", "    min(1 2)\n          ^\n"},
    {"(1", "red:1:3: missing closing parenthesis", "    (1\n      ^\n"},
    {"x ? 1", "red:1:6: missing colon", "    x ? 1\n         ^\n"},
    {"12abc", "red:1:1: bad number", "    12abc\n    ^^^^^\n"},
    {"1 2", "red:1:3: unexpected '2': an operator is missing before it", "    1 2\n      ^\n"},
    {"r = 3", "red:1:3: unexpected '=': there is no assignment (for a comparison write ==)",
     "    r = 3\n      ^\n"},
    {"r)", "red:1:2: unexpected ')': no '(' is open before it", "    r)\n     ^\n"},
    {"08", "red:1:1: bad number '08': a leading 0 makes it octal, with digits 0..7",
     "    08\n    ^^\n"},
    {"1, (2, 3)",
     "red:1:6: missing closing parenthesis: a sequence (,) stands only at the top of a formula, "
     "not inside parentheses",
     "    1, (2, 3)\n         ^\n"},
    // The second line holds the error; CR LF is one line break of two bytes.
    {"r\r\n+ $", "red:2:3: unexpected '$': no name, number or operator starts with it",
     "    + $\n      ^\n"},
    // A tab before the error keeps the caret under it.
    {"\tx +", "red:1:5: missing operand", "    \tx +\n    \t   ^\n"},
};

void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string(c.formula));
}

class CheckCaseTest : public CliTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCaseTest, PrintsSpanAndReason) {
    const CheckCase& c = GetParam();
    const CliRun checked = run({"check", "-r", c.formula});
    const bool fails = c.heading[0] != 0;
    EXPECT_EQ(checked.status, fails ? 1 : 0) << checked.err;
    EXPECT_EQ(checked.out, fails ? std::string(c.heading) + "\n" + c.caret : "");
}

INSTANTIATE_TEST_SUITE_P(Formulas, CheckCaseTest, ::testing::ValuesIn(kCases));

TEST_F(CliTest, CheckReportsEveryFailedChannelInOrder) {
    const CliRun checked = run({"check", "-b", "1 +", "-g", "g", "-a", "zz"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out,
              "blue:1:4: missing operand\n    1 +\n       ^\n"
              "alpha:1:1: unknown name 'zz' (see tinctor help language for every name)\n    zz\n"
              "    ^^\n");
}

TEST_F(CliTest, CheckFailsAtTheProgramBudget) {
    std::string longFormula = "x";
    while (longFormula.size() < 1000) longFormula += "+x";
    const CliRun checked = run({"check", "-g", longFormula});
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find(": formula too long\n"), std::string::npos) << checked.out;
}

// The longest formula the options take nests 1022 levels, below the compiler's limit; deeper
// text reaches the limit only through other callers of the compiler (its own tests).
TEST_F(CliTest, TheDeepestFormulaAnOptionHoldsCompiles) {
    for (const std::string& deepest :
         {std::string(1022, '+') + "x", std::string(511, '(') + "x" + std::string(511, ')')}) {
        SCOPED_TRACE(deepest.substr(0, 3));
        ASSERT_EQ(deepest.size(), 1023u);
        const CliRun checked = run({"check", "-g", deepest});
        EXPECT_EQ(checked.status, 0) << checked.out;
    }
}

TEST_F(CliTest, CheckJsonGivesAllFourChannels) {
    const CliRun checked = run({"check", "--json", "-r", "r\r\n+ $"});
    EXPECT_EQ(checked.status, 1);
    const std::string& json = checked.out;
    for (const char* name : {"blue", "green", "red", "alpha"}) {
        EXPECT_NE(json.find(std::string("\"channel\": \"") + name + "\""), std::string::npos);
    }
    // Byte positions: r, CR, LF, +, space, then the $ at 5.
    EXPECT_NE(json.find("\"formula\": \"r\\u000d\\u000a+ $\", \"failed\": 1, \"errorStart\": 5, "
                        "\"errorEnd\": 6, \"codeLength\": "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"reason\": \"unexpected '$': no name, number or operator starts with "
                        "it\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"formula\": \"b\", \"failed\": 0, \"errorStart\": 1, \"errorEnd\": 1"),
              std::string::npos)
        << json;
}

TEST_F(CliTest, CheckJsonIsValidUtf8WhateverTheFormulaHolds) {
    // A Latin-1 e acute (not UTF-8), then the same letter in UTF-8.
    const CliRun checked = run({"check", "--json", "-r", "x \xE9 \xC3\xA9"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("\"formula\": \"x \\u00e9 \xC3\xA9\""), std::string::npos)
        << checked.out;
    for (size_t i = 0; i < checked.out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(checked.out[i]);
        if (byte < 0x80) continue;
        EXPECT_EQ(checked.out.compare(i, 2, "\xC3\xA9"), 0) << "byte " << i << " is not UTF-8";
        ++i;
    }
}

TEST_F(CliTest, CheckInSingleExpressionModeJudgesOnlyTheExpression) {
    const CliRun checked = run({"check", "-e", "x + y", "-b", "oops"});
    EXPECT_EQ(checked.status, 0) << "blue never runs with a single expression";
    EXPECT_EQ(run({"check", "-e", "x +"}).status, 1);
}

TEST_F(CliTest, RenderStopsOnAFormulaThatFailsUnlessForced) {
    const std::vector<std::string> args = {"render",   "-o", "out.bgra", "--size", "8x4",
                                           "--length", "1",  "-r",       "r+"};
    const CliRun refused = run(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("red:1:3: missing operand\n    r+\n      ^\n", 0), 0u)
        << refused.err;
    EXPECT_FALSE(exists("out.bgra"));

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    ASSERT_EQ(run(forced).status, 0);
    const std::vector<uint8_t> pixels = readFile("out.bgra");
    ASSERT_EQ(pixels.size(), 8u * 4 * 4);
    for (size_t i = 2; i < pixels.size(); i += 4) EXPECT_EQ(pixels[i], 0) << "error program: 0";
}

}  // namespace
