// `tinctor edit` before any window: what is refused with a message, and the parameters written
// as a render command line that a shell reads back into the same words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hosts/cli/commands/edit_render.h"
#include "params/param_block.h"
#include "tests/cli/cli_fixture.h"

namespace {

// The words a shell makes of the line after "tinctor".
std::vector<std::string> wordsOfShell(const std::string& line) {
    const std::string script = testing::TempDir() + "tinctor-edit-words.sh";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        if (f == nullptr) return {};
        // The script receives printf '%s\0' and then the words, with the leading "tinctor " cut
        // off, so the line must start with it. The shell's printf repeats its format for each
        // argument, so every word comes out followed by a zero byte, which no argument can
        // contain.
        std::fprintf(f, "printf '%%s\\0' %s\n",
                     line.substr(std::string("tinctor ").size()).c_str());
        std::fclose(f);
    }
    std::FILE* pipe = popen(("bash " + script).c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    if (pipe != nullptr) pclose(pipe);
    std::vector<std::string> words;
    // Each word ends at its zero byte, so empty words are kept: "a\0\0b\0" gives "a", "" and "b".
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
        words.push_back(out.substr(at, end - at));
    }
    return words;
}

TEST(EditCommandLine, AShellReadsTheWordsBack) {
    ParamBlock p = makeDefaultParams();
    // Formula 0 is the one written as --blue. The three texts cover a leading dash with spaces,
    // then quotes, dollar, backquotes and a final backslash, then control characters.
    std::snprintf(p.formula[0], kFormulaCapacity, "%s", "-1 + b");
    std::snprintf(p.formula[1], kFormulaCapacity, "%s", "it's \"g\" $HOME `x` \\");
    std::snprintf(p.formula[2], kFormulaCapacity, "%s", "r\r\n\t+ 1\x7f");
    p.sliderValue[3] = 200;
    const std::vector<std::string> words = renderWords("my clip.mkv", "out.mkv", p);
    const std::string line = shellLine(words);
    EXPECT_EQ(line.rfind("tinctor render 'my clip.mkv' -o out.mkv --blue='-1 + b' ", 0), 0u)
        << line;
    EXPECT_NE(line.find("--ctl 3=200"), std::string::npos);
    // The round trip is the real check: whatever quoting shellLine chose, bash must arrive at the
    // words it was given.
    EXPECT_EQ(wordsOfShell(line), words) << line;

    p.singleExpression = 1;
    // The whole line is compared: an empty input name adds no word, one --expression replaces the
    // formulas set above, and only the slider that was changed is written.
    EXPECT_EQ(shellLine(renderWords("", "o.png", p)),
              "tinctor render -o o.png --expression=a --ctl 3=200");
}

TEST_F(CliTest, EditRefusesBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Without an input file the frames number 50, so frame 50 is the first one past the end. In
    // the third case the formula is unfinished as well, but the message looked for is the one
    // about the module.
    const Case cases[] = {
        {{"edit", "--frame", "50"}, "--frame 50: the input has 50 frames (0..49)"},
        {{"edit", "-o", "out.unknown"}, "cannot tell a video or picture format"},
        {{"edit", "-b", "b +", "--module", "/nonexistent/tinctor.mtx"}, "/nonexistent/tinctor.mtx"},
        {{"edit", "-"}, "reads a file, not standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
