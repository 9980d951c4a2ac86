// `tinctor help`: the language reference written from the operation table, the same text as
// docs/language.md, one name at a time, and "did you mean" for commands and options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "base/operations.h"
#include "cli_fixture.h"
#include "compiler/op_table.h"

namespace {

// Undoes the Markdown escape of a pipe inside a table cell: the backslash before a | is erased and
// the | stays, so "a \| b" turns into "a | b". The search starts over after each erase and ends
// once no such pair is left. Texts can then be looked up in the page as the language spells them.
std::string withoutTableEscapes(std::string text) {
    for (size_t at; (at = text.find("\\|")) != std::string::npos;) text.erase(at, 1);
    return text;
}

TEST_F(CliTest, HelpLanguageListsEveryNameOfTheTable) {
    const CliRun help = run({"help", "language"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string text = withoutTableEscapes(help.out);
    int listed = 0;
    for (const OpEntry& row : kOpTable) {
        // A row with an empty name ends the walk.
        if (row.name[0] == '\0') break;
        const std::string name = row.name;
        // Internal operations are passed over before they are counted, so the page need not list
        // them.
        if (operationOf(opOfRow(row)).kind == OpKind::Internal) continue;
        ++listed;
        // A name is found either alone between backticks or as the head of a call, such as sqrt(
        // after a backtick. The backtick in front and the character behind keep a short name from
        // matching inside a longer one.
        const bool found = text.find("`" + name + "`") != std::string::npos ||
                           text.find("`" + name + "(") != std::string::npos;
        EXPECT_TRUE(found) << name;
    }
    // Without a least count, a table that ended early would pass with hardly a name looked up.
    EXPECT_GT(listed, 100);
    for (const char* fact : {"counts upward from the bottom row", "1024ths of a full turn",
                             "return -512..512", "`x / 0` and `x % 0` are 0", "`//` starts",
                             "one value is stored in all four bytes", "no fractions"}) {
        EXPECT_NE(text.find(fact), std::string::npos) << fact;
    }
}

TEST_F(CliTest, LanguagePageIsTheHelpText) {
    const CliRun help = run({"help", "language"});
    // Opened as binary so that the comparison is byte for byte. A page that cannot be opened reads
    // as an empty string and fails the comparison below.
    std::ifstream page(TINCTOR_DOCS_DIR "/language.md", std::ios::binary);
    const std::string stored(std::istreambuf_iterator<char>(page), {});
    EXPECT_EQ(stored, help.out) << "scripts/make-docs.sh writes the page again";
    // Every picture it shows is there.
    const std::regex image(R"(\]\(images/([a-z]+\.png)\))");
    int images = 0;
    // Each match is the tail of an image link, and group 1 is the bare file name in lowercase
    // letters.
    for (std::sregex_iterator it(stored.begin(), stored.end(), image), end; it != end; ++it) {
        ++images;
        EXPECT_TRUE(
            std::filesystem::exists(std::string(TINCTOR_DOCS_DIR "/images/") + (*it)[1].str()))
            << (*it)[1];
    }
    // A pattern that matched nothing would leave the loop above with nothing to check.
    EXPECT_GE(images, 5);
}

// Values the page states, worked out by the filter: each formula gives 1 where the page is right.
TEST_F(CliTest, NumbersThePageGivesAreWhatFormulasCompute) {
    const std::string page = withoutTableEscapes(run({"help", "language"}).out);
    // Each row ties a sentence of the page to a formula that tests it. The precedence rows use
    // values that tell the groupings apart: 1 << (2 < 3) is 1 << 1, so 2, while (1 << 2) < 3 would
    // be 0.
    const struct {
        const char* text;     // as the page has it
        const char* formula;  // 1 when it holds
    } claims[] = {
        {"`2147483647 + 1` is -2147483648", "2147483647 + 1 == -2147483648"},
        {"`-7 / 2` is -3", "-7 / 2 == -3"},
        {"`x / 0` and `x % 0` are 0", "x / 0 == 0 && x % 0 == 0"},
        {"`017` is 15", "017 == 15"},
        {"`1 << 2 < 3` is `1 << (2 < 3)`, which is 2", "(1 << 2 < 3) == 2"},
        {"`a | b ^ c` is `(a | b) ^ c`", "(1 | 2 ^ 3) == ((1 | 2) ^ 3)"},
        {"scl(255, 0, 255, 0, 100) is 100 but scl(10, 0, 10, 0, 100) is 91",
         "scl(255, 0, 255, 0, 100) == 100 && scl(10, 0, 10, 0, 100) == 91"},
    };
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.formula);
        EXPECT_NE(page.find(claim.text), std::string::npos) << "the page says it otherwise";
        ASSERT_EQ(run({"render", "-o", "claim.bgra", "--size", "2x2", "--length", "1", "-q", "-e",
                       claim.formula})
                      .status,
                  0);
        const std::vector<uint8_t> result = readFile("claim.bgra");
        // One frame of 2 x 2 pixels with four bytes each: 2 * 2 * 4 = 16.
        ASSERT_EQ(result.size(), 16u);
        EXPECT_EQ(result[0], 1);
    }
    // "`y` counts upward from the bottom row": the bottom row, last in memory, is y = 0.
    ASSERT_EQ(run({"render", "-o", "rows.bgra", "--size", "1x3", "--length", "1", "-q", "-e", "y"})
                  .status,
              0);
    // One pixel per row and the same value in its four bytes. The top row comes first in memory,
    // so y runs 2, 1, 0.
    EXPECT_EQ(readFile("rows.bgra"), (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}));
}

struct HelpCase {
    std::vector<std::string> args;
    int status;
    const char* expected;  // in stdout for status 0, in the one-line error otherwise
};

TEST_F(CliTest, HelpForOneNameAndNearestNames) {
    const HelpCase cases[] = {
        {{"help", "sqrt"}, 0, "sqrt(x): integer square root"},
        {{"help", "sqrt"}, 0, "the same as: sqr"},
        {{"help", "cnv"}, 0, "function, 10 arguments (m11, m12"},
        {{"help", "<<"}, 0, "precedence level 5 of 11"},
        {{"help", "y"}, 0, "counted upward: 0 on the bottom row"},
        {{"help", "//"}, 0, "//: comment\n  `//` starts a comment that runs to the next carriage"},
        {{"help", "sine"}, 1, "'sine' is no name of the language (did you mean 'sin'?)"},
        {{"help", "prolog"}, 1, "'prolog' is no name of the language"},
        {{"rendr", "-o", "x.png"}, 1, "unknown command 'rendr' (did you mean 'render'?)"},
        {{"render", "--quailty", "2", "-o", "x.mp4"},
         1,
         "unknown option '--quailty' (did you mean '--quality'?)"},
        {{"check", "--jsn"}, 1, "unknown option '--jsn' (did you mean '--json'?)"},
        {{"render", "a.png", "b.png", "c.png", "-o", "x.png"},
         1,
         "unexpected arguments 'b.png' 'c.png'"},
    };
    // The status decides where the text is looked for. A failure must also keep its message to one
    // line, so a suggestion has to fit on the line that names the mistake.
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 0) {
            EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        } else {
            EXPECT_TRUE(isOneLineError(result));
            EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        }
    }
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // With position 0, rfind can match at the very start alone, which makes this a test of the
    // prefix.
    EXPECT_EQ(version.out.rfind("tinctor ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("FFmpeg"), std::string::npos) << version.out;
}

}  // namespace
