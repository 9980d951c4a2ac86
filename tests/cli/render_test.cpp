// End to end through `tinctor render`: parallel frames, lossless round trips with alpha, what
// formats that drop alpha keep, and part/total of stills feeding t, T and rnd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "cli_fixture.h"

namespace {

constexpr char kSize[] = "32x24";
constexpr size_t kFrameBytes = 32 * 24 * 4;

using RenderTest = CliTest;

TEST_F(RenderTest, JobsGiveOutputIdenticalToOneJob) {
    // Random numbers, cells, a convolution and neighbours: everything that is per frame.
    const std::vector<std::string> formulas = {
        "-b", "rnd(0,255) + t", "-g", "put(get(0) + x, 0) % 256", "-r", "cnv(1,2,1,2,4,2,1,2,1,16)",
        "-a", "src(x+t, y, 2)"};
    std::vector<std::string> one = {"render",   "-o", "one.bgra", "--size", kSize,
                                    "--length", "12", "--jobs",   "1"};
    std::vector<std::string> eight = {"render",   "-o", "eight.bgra", "--size", kSize,
                                      "--length", "12", "--jobs",     "8"};
    one.insert(one.end(), formulas.begin(), formulas.end());
    eight.insert(eight.end(), formulas.begin(), formulas.end());
    ASSERT_EQ(run(one).status, 0);
    const CliRun parallel = run(eight);
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    // No progress display without a terminal: only the summary line at the end.
    EXPECT_EQ(parallel.err.rfind("tinctor: 12 frames in ", 0), 0u) << parallel.err;
    EXPECT_EQ(parallel.err.find('\n'), parallel.err.size() - 1) << parallel.err;
    EXPECT_EQ(parallel.err.find('\r'), std::string::npos) << parallel.err;

    const std::vector<uint8_t> serial = readFile("one.bgra");
    ASSERT_EQ(serial.size(), 12 * kFrameBytes);
    EXPECT_EQ(serial, readFile("eight.bgra"));
    makeClip("pattern.bgra", 32, 24, 12);
    EXPECT_NE(serial, readFile("pattern.bgra")) << "the formulas changed nothing";
}

// Fewer frames than jobs: the threads left over render each frame in bands, with the same bytes.
TEST_F(RenderTest, FramesInBandsAreThoseOfOneJob) {
    const std::vector<std::string> formulas = {
        "-b", "rnd(0,255) + t",
        "-g", "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, 1)",
        "-r", "cnv(1,2,1,2,4,2,1,2,1,16) + rnd(-9, 9)",
        "-a", "x ^ y"};
    std::vector<std::string> one = {"render",   "-o", "one.bgra", "--size", "320x240",
                                    "--length", "2",  "--jobs",   "1"};
    std::vector<std::string> eight = {"render",   "-o", "eight.bgra", "--size", "320x240",
                                      "--length", "2",  "--jobs",     "8"};
    one.insert(one.end(), formulas.begin(), formulas.end());
    eight.insert(eight.end(), formulas.begin(), formulas.end());
    ASSERT_EQ(run(one).status, 0);
    ASSERT_EQ(run(eight).status, 0);
    const std::vector<uint8_t> serial = readFile("one.bgra");
    ASSERT_EQ(serial.size(), size_t{2 * 320 * 240 * 4});
    EXPECT_EQ(serial, readFile("eight.bgra"));
}

// Formats that keep every byte of BGRA, alpha included: the pattern written in them and read
// back is the pattern's raw bytes.
struct LosslessCase {
    const char* output;
    int frames;
    const char* firstFile;  // what the output leaves in the folder
};
constexpr LosslessCase kLossless[] = {
    {"clip.bgra", 6, "clip.bgra"},
    {"clip.mkv", 6, "clip.mkv"},
    {"frames%02d.png", 6, "frames00.png"},
    {"still.png", 1, "still.png"},
};

void PrintTo(const LosslessCase& c, std::ostream* out) {
    *out << c.output;
}

class LosslessTest : public CliTest, public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(LosslessTest, RoundTripsBitForBit) {
    const LosslessCase& c = GetParam();
    makeClip("pattern.bgra", 32, 24, c.frames);
    makeClip(c.output, 32, 24, c.frames);
    ASSERT_TRUE(exists(c.firstFile));
    std::vector<std::string> back = {"render", c.output, "-o", "back.bgra"};
    if (std::string(c.output).ends_with(".bgra")) back.insert(back.end(), {"--size", kSize});
    const CliRun decoded = run(back);
    ASSERT_EQ(decoded.status, 0) << decoded.err;

    const std::vector<uint8_t> pattern = readFile("pattern.bgra");
    ASSERT_EQ(pattern.size(), c.frames * kFrameBytes);
    std::set<uint8_t> alphas;
    for (size_t i = 3; i < pattern.size(); i += 4) alphas.insert(pattern[i]);
    ASSERT_GT(alphas.size(), 8u) << "the pattern should have an alpha ramp to carry";
    EXPECT_EQ(readFile("back.bgra"), pattern);
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessTest, ::testing::ValuesIn(kLossless),
                         [](const auto& param) {
                             std::string name = param.param.output;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(RenderTest, Mp4DropsAlphaAndKeepsTheFrames) {
    makeClip("pattern.bgra", 32, 24, 5);
    const CliRun encoded = run({"render", "-o", "clip.mp4", "--size", kSize, "--length", "5"});
    if (encoded.status != 0 && encoded.err.find("encoder") != std::string::npos) {
        GTEST_SKIP() << encoded.err;
    }
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    ASSERT_EQ(run({"render", "clip.mp4", "-o", "back.bgra"}).status, 0);
    const std::vector<uint8_t> pattern = readFile("pattern.bgra");
    const std::vector<uint8_t> back = readFile("back.bgra");
    ASSERT_EQ(back.size(), pattern.size()) << "every frame comes back";
    long difference = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        if (i % 4 == 3) {
            ASSERT_EQ(back[i], 255) << "no alpha in H.264: opaque";
        } else {
            difference += std::abs(back[i] - pattern[i]);
        }
    }
    // 4:2:0 chroma blurs the sharp bars of so small a picture; unrelated pictures differ by ~80.
    EXPECT_LT(difference / static_cast<long>(back.size() * 3 / 4), 24) << "a lossy copy of it";
}

// Every byte of each frame of a raw file, one set per frame.
std::vector<std::set<uint8_t>> valuesPerFrame(const std::vector<uint8_t>& bytes) {
    std::vector<std::set<uint8_t>> frames(bytes.size() / kFrameBytes);
    for (size_t i = 0; i < frames.size() * kFrameBytes; ++i)
        frames[i / kFrameBytes].insert(bytes[i]);
    return frames;
}

TEST_F(RenderTest, StillTakesFrameAndTotalFromOptions) {
    makeClip("still.png", 32, 24, 1);
    struct Case {
        std::vector<std::string> options;
        int value;  // of every byte
    };
    const Case cases[] = {
        {{}, 1},                                 // t 0, T 1
        {{"--frame", "2", "--total", "7"}, 27},  // t 2, T 7
        {{"--frame", "20"}, 201},                // t may pass T
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "still.png", "-o", "out.bgra", "-e", "t*10+T"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.size() > 6 ? args[7] : "defaults");
        ASSERT_EQ(run(args).status, 0);
        const auto frames = valuesPerFrame(readFile("out.bgra"));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], std::set<uint8_t>{static_cast<uint8_t>(c.value)});
    }
}

TEST_F(RenderTest, StillFrameNumberSeedsTheRandomNumbers) {
    makeClip("still.png", 32, 24, 1);
    auto render = [&](const char* frame, const char* out) {
        return run({"render", "still.png", "-o", out, "-e", "rnd(0,255)", "--frame", frame});
    };
    ASSERT_EQ(render("0", "f0.bgra").status, 0);
    ASSERT_EQ(render("1", "f1.bgra").status, 0);
    ASSERT_EQ(render("1", "f1again.bgra").status, 0);
    EXPECT_NE(readFile("f0.bgra"), readFile("f1.bgra"));
    EXPECT_EQ(readFile("f1.bgra"), readFile("f1again.bgra"));
    EXPECT_GT(valuesPerFrame(readFile("f1.bgra"))[0].size(), 100u) << "values spread over 0..255";
}

TEST_F(RenderTest, StillOutputOfAClipWritesTheChosenFrame) {
    makeClip("clip.mkv", 32, 24, 6);
    ASSERT_EQ(run({"render", "clip.mkv", "-o", "four.png", "--frame", "4", "-e", "t*10+T"}).status,
              0);
    ASSERT_EQ(run({"render", "four.png", "-o", "four.bgra"}).status, 0);
    const auto frames = valuesPerFrame(readFile("four.bgra"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::set<uint8_t>{46});
}

TEST_F(RenderTest, ClipFramesSeeTheirIndexAndTheClipLength) {
    ASSERT_EQ(
        run({"render", "-o", "t.bgra", "--size", kSize, "--length", "4", "-e", "t*10+T"}).status,
        0);
    const auto frames = valuesPerFrame(readFile("t.bgra"));
    ASSERT_EQ(frames.size(), 4u);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(frames[t], std::set<uint8_t>{static_cast<uint8_t>(t * 10 + 4)}) << "frame " << t;
    }
}

// A clip on standard input can be read only once: its length cannot be counted ahead, so it is
// asked for where a formula reads it, and every frame is rendered.
TEST_F(RenderTest, PipedClipNeedsItsTotalOnlyForAFormulaThatReadsIt) {
    makeClip("clip.mkv", 32, 24, 5);
    const CliRun unknown = run({"render", "pipe:0", "-o", "out.bgra", "-e", "t*10+T"}, "clip.mkv");
    EXPECT_TRUE(isOneLineError(unknown));
    EXPECT_NE(unknown.err.find("which a formula reads (T, tmax or total), is not known: give it "
                               "with --total"),
              std::string::npos)
        << unknown.err;
    EXPECT_FALSE(exists("out.bgra"));

    const CliRun piped =
        run({"render", "pipe:0", "-o", "out.bgra", "--total", "5", "-e", "t*10+T"}, "clip.mkv");
    ASSERT_EQ(piped.status, 0) << piped.err;
    const auto frames = valuesPerFrame(readFile("out.bgra"));
    ASSERT_EQ(frames.size(), 5u);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(frames[t], std::set<uint8_t>{static_cast<uint8_t>(t * 10 + 5)}) << "frame " << t;
    }

    // T named only in a comment, or not at all: nothing to ask for.
    for (const char* formula : {"t*10 // T", "255 - c"}) {
        SCOPED_TRACE(formula);
        const CliRun plain =
            run({"render", "pipe:0", "-o", "plain.bgra", "-q", "-e", formula}, "clip.mkv");
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(readFile("plain.bgra").size(), 5u * 32 * 24 * 4);
    }
}

}  // namespace
