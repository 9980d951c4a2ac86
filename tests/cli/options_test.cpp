// Options of `tinctor render` that say what to compute and where to write: --formula against
// four channel formulas and single-expression mode, -n, and the system's reason when a file
// operation fails.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace {

// Renders small raw and image outputs and checks the bytes, the exit status or the one-line error.
// `pattern` builds a command line without an input clip, at a fixed size and for one frame, so
// that outputs of different runs can be compared byte by byte. The render without formulas gives
// the source values from which the expected ones are computed.
constexpr size_t kPixels = 16 * 8;

// The formulas go last, after the fixed options; an empty list renders the source unchanged by any
// formula option.
std::vector<std::string> pattern(const std::string& output, std::vector<std::string> formulas) {
    std::vector<std::string> args = {"render", "-o",       output, "--size",
                                     "16x8",   "--length", "1",    "-q"};
    args.insert(args.end(), formulas.begin(), formulas.end());
    return args;
}

TEST_F(CliTest, FormulaOptionSetsEveryChannelToTheSameText) {
    ASSERT_EQ(run(pattern("source.bgra", {})).status, 0);
    ASSERT_EQ(run(pattern("all.bgra", {"--formula", "255 - c"})).status, 0);
    ASSERT_EQ(run(pattern("four.bgra",
                          {"-b", "255 - c", "-g", "255 - c", "-r", "255 - c", "-a", "255 - c"}))
                  .status,
              0);
    const std::vector<uint8_t> source = readFile("source.bgra");
    const std::vector<uint8_t> all = readFile("all.bgra");
    // 16 x 8 pixels of 4 bytes make 512 bytes. The size is asserted first because the loop below
    // would pass on an empty output.
    ASSERT_EQ(all.size(), kPixels * 4);
    EXPECT_EQ(all, readFile("four.bgra"));
    // Both sides are compared as integers: a source byte of 200 must give 55.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], 255 - source[i]) << i;

    // A channel option given beside it takes that channel back.
    ASSERT_EQ(run(pattern("alpha.bgra", {"--formula", "255 - c", "-a", "a"})).status, 0);
    const std::vector<uint8_t> alpha = readFile("alpha.bgra");
    // Bytes are stored blue, green, red, alpha, so alpha is at 3, 7, 11 and so on.
    for (size_t i = 3; i < alpha.size(); i += 4) EXPECT_EQ(alpha[i], source[i]) << i;

    // Single-expression mode: one value, the blue byte's, in all four bytes.
    ASSERT_EQ(run(pattern("single.bgra", {"-e", "255 - c"})).status, 0);
    const std::vector<uint8_t> single = readFile("single.bgra");
    for (size_t i = 0; i < single.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(single[i + k], 255 - source[i]) << i;
    }
    // Both options set the whole pixel, so giving them together is an error.
    EXPECT_TRUE(isOneLineError(run(pattern("both.bgra", {"--formula", "c", "-e", "c"}))));
}

TEST_F(CliTest, NoOverwriteKeepsAnExistingOutput) {
    // Three bytes that are no PNG, so that a write of any kind would show in the comparison below.
    writeFile("out.png", {1, 2, 3});
    const CliRun refused = run({"render", "-o", "out.png", "-n", "--length", "1"});
    EXPECT_TRUE(isOneLineError(refused));
    EXPECT_NE(refused.err.find("'out.png' exists"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile("out.png"), std::vector<uint8_t>({1, 2, 3}));
    // With a free name -n does not get in the way.
    EXPECT_EQ(run({"render", "-o", "new.png", "-n", "--length", "1", "-q"}).status, 0);
}

TEST_F(CliTest, FailedFileOperationsGiveTheSystemsReason) {
    // An image, a video and a raw output must give the same reason; the missing folders are not
    // created for them.
    for (const char* output : {"missing/dir/x.png", "missing/dir/x.mp4", "missing/x.bgra"}) {
        SCOPED_TRACE(output);
        const CliRun failed = run({"render", "-o", output, "--length", "1"});
        EXPECT_TRUE(isOneLineError(failed));
        EXPECT_NE(failed.err.find("No such file or directory"), std::string::npos) << failed.err;
    }
    // A bad option value is reported with the option and the value as typed.
    const CliRun level = run({"render", "-o", "x.png", "--loglevel", "loud"});
    EXPECT_TRUE(isOneLineError(level));
    EXPECT_NE(level.err.find("--loglevel 'loud'"), std::string::npos) << level.err;
}

}  // namespace
