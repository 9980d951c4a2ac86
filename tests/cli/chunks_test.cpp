// Chunks of `tinctor render --chunk K/N` rendered at once and put together by `tinctor join`:
// the same frames, times and streams as one render of the whole clip; chunks that do not belong
// together are refused; and a cut numbered as the whole clip (--numbering clip).
#include <gtest/gtest.h>

#include <sstream>

#include "cli_fixture.h"

namespace {

// Formulas that read the frame number, the frame count and the per-frame random generator.
const std::vector<std::string> kFormulas = {"-b", "t", "-g", "rnd(0, 255)", "-r", "t * 255 / T"};

// The same formulas quoted for a shell.
constexpr const char* kShellFormulas = "-b t -g 'rnd(0, 255)' -r 't * 255 / T'";

class ChunkTest : public CliTest {
  protected:
    void ffmpeg(std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
        const CliRun made = runTool(args);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // 100 frames of 64x36 at `rate` with sound, as a camera's MP4 holds them.
    void makeSource(const std::string& name, const std::string& rate) {
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=" + rate, "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=5", "-frames:v", "100", "-c:v",
                "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", name});
    }

    void render(std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        args.insert(args.end(), kFormulas.begin(), kFormulas.end());
        args.push_back("-q");
        const CliRun rendered = run(args);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
    }

    // A shell command in the scratch folder, with the program under test as $T.
    CliRun shell(const std::string& script, std::vector<std::string> environment = {}) {
        std::vector<std::string> command = {"env", "T=" + tinctor()};
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), {"bash", "-c", "set -euo pipefail\n" + script});
        return runTool(command);
    }

    // ffmpeg's lines for the streams `map` picks, without the header lines that name the file:
    // decoded frames (time, duration, checksum) or, with `copied`, the packets as they are.
    std::string framemd5(const std::string& file, const std::string& map, bool copied = false) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-i", file, "-map", map};
        if (copied) args.insert(args.end(), {"-c", "copy"});
        args.insert(args.end(), {"-f", "framemd5", "-"});
        const CliRun hashed = runTool(args);
        EXPECT_EQ(hashed.status, 0) << hashed.err;
        std::istringstream in(hashed.out);
        std::string lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') lines += line + "\n";
        }
        return lines;
    }

    // The checksum column of framemd5's lines.
    static std::vector<std::string> checksums(const std::string& lines) {
        std::vector<std::string> sums;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            sums.push_back(line.substr(line.rfind(',') + 1));
        }
        return sums;
    }

    // One checksum of a stream's packets, whatever container holds them.
    std::string streamHash(const std::string& file, const std::string& map) {
        const CliRun hashed = runTool({"ffmpeg", "-v", "error", "-i", file, "-map", map, "-c",
                                       "copy", "-f", "streamhash", "-"});
        EXPECT_EQ(hashed.status, 0) << hashed.err;
        return hashed.out;
    }

    // Chunks 1..n of `source` rendered at once into part-K.EXT.
    void renderChunks(const std::string& source, int n, const std::string& extension) {
        const std::string count = std::to_string(n);
        const CliRun rendered = shell("seq 1 " + count + " | xargs -P " + count +
                                      " -I{} \"$T\" render " + source + " -o part-{}." + extension +
                                      " --chunk {}/" + count + " " + kShellFormulas + " -q -j 1");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
    }

    void join(const std::string& output, std::vector<std::string> chunks) {
        chunks.insert(chunks.begin(), {"join", output});
        chunks.push_back("-q");
        const CliRun joined = run(chunks);
        ASSERT_EQ(joined.status, 0) << joined.err;
    }

    std::vector<std::string> parts(int n, const std::string& extension) {
        std::vector<std::string> names;
        for (int k = n; k >= 1; --k) names.push_back("part-" + std::to_string(k) + "." + extension);
        return names;  // in the wrong order: join puts them right
    }
};

struct RateCase {
    const char* rate;
    const char* chunkExtension;
};
constexpr RateCase kRates[] = {{"25", "mkv"}, {"30000/1001", "nut"}};

class ChunkRateTest : public ChunkTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ChunkRateTest, JoinedChunksAreTheWholeRender) {
    const RateCase& c = GetParam();
    makeSource("in.mp4", c.rate);
    render({"in.mp4", "-o", "whole.mkv"});
    const std::string video = framemd5("whole.mkv", "0:v");
    const std::string sound = framemd5("whole.mkv", "0:a", true);
    ASSERT_EQ(std::count(video.begin(), video.end(), '\n'), 100);
    for (const int n : {1, 3, 4, 7}) {
        SCOPED_TRACE(n);
        renderChunks("in.mp4", n, c.chunkExtension);
        join("joined.mkv", parts(n, c.chunkExtension));
        EXPECT_EQ(framemd5("joined.mkv", "0:v"), video);
        EXPECT_EQ(framemd5("joined.mkv", "0:a", true), sound);
        EXPECT_EQ(streamHash("joined.mkv", "0:a"), streamHash("in.mp4", "0:a"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ChunkRateTest, ::testing::ValuesIn(kRates),
                         [](const auto& param) { return std::string(param.param.chunkExtension); });

// Subtitles, chapters, metadata and the rotation come from the source once, as a render of the
// whole clip takes them; H.264 chunks in Matroska join into an MP4, their pictures as stored
// (Matroska cannot record the rotation, but the chunks are not turned for it).
TEST_F(ChunkTest, JoinAddsWhatTheSourceCarries) {
    makeSource("plain.mp4", "25");
    const std::string srt = "1\n00:00:00,500 --> 00:00:01,500\nHello\n";
    writeFile("in.srt", std::vector<uint8_t>(srt.begin(), srt.end()));
    const std::string chapters =
        ";FFMETADATA1\ntitle=Trip\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\n"
        "END=2000\ntitle=Start\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\n"
        "END=4000\ntitle=End\n";
    writeFile("chapters.txt", std::vector<uint8_t>(chapters.begin(), chapters.end()));
    ffmpeg({"-i",
            "plain.mp4",
            "-i",
            "in.srt",
            "-i",
            "chapters.txt",
            "-map",
            "0",
            "-map",
            "1",
            "-map_metadata",
            "2",
            "-map_chapters",
            "2",
            "-c",
            "copy",
            "-c:s",
            "mov_text",
            "-metadata:s:v",
            "rotate=90",
            "in.mp4"});
    render({"in.mp4", "-o", "whole.mp4"});
    for (int k = 1; k <= 3; ++k) {
        render({"in.mp4", "-o", "part-" + std::to_string(k) + ".mkv", "--chunk",
                std::to_string(k) + "/3", "--codec", "libx264"});
    }
    join("joined.mp4", parts(3, "mkv"));
    const auto probe = [&](const std::string& file) {
        const CliRun probed =
            runTool({"ffprobe", "-v", "error", "-of", "csv=p=0", "-show_entries",
                     "stream=codec_type,codec_name,width,height:stream_side_data=rotation:"
                     "format_tags=title:"
                     "chapter=start_time,end_time:chapter_tags=title",
                     file});
        EXPECT_EQ(probed.status, 0) << probed.err;
        return probed.out;
    };
    const std::string whole = probe("whole.mp4");
    EXPECT_NE(whole.find("h264,video,64,36,90"), std::string::npos) << whole;
    EXPECT_NE(whole.find("Trip"), std::string::npos) << whole;
    EXPECT_NE(whole.find("mov_text"), std::string::npos) << whole;
    EXPECT_EQ(probe("joined.mp4"), whole);
    EXPECT_EQ(streamHash("joined.mp4", "0:a"), streamHash("in.mp4", "0:a"));
    EXPECT_EQ(streamHash("joined.mp4", "0:s"), streamHash("whole.mp4", "0:s"));
}

// A raw H.264 stream does not say when its frames are shown: they are counted by decoding.
TEST_F(ChunkTest, ClipWithoutFrameTimesIsCountedByDecoding) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "30", "-c:v",
            "libx264", "-bf", "2", "in.h264"});
    render({"in.h264", "-o", "whole.mkv"});
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::string> args = {"render",  "in.h264",
                                         "-o",      "part-" + std::to_string(k) + ".mkv",
                                         "--chunk", std::to_string(k) + "/3"};
        args.insert(args.end(), kFormulas.begin(), kFormulas.end());
        const CliRun rendered = run(args);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_NE(rendered.err.find("counted by decoding it whole"), std::string::npos)
            << rendered.err;
    }
    join("joined.mkv", parts(3, "mkv"));
    EXPECT_EQ(framemd5("joined.mkv", "0:v"), framemd5("whole.mkv", "0:v"));
}

// The test pattern and raw BGRA count their own frames.
TEST_F(ChunkTest, CountedSourcesJoinToo) {
    render({"-o", "pattern.bgra", "--size", "16x8", "--length", "10"});
    const struct {
        const char* name;
        std::vector<std::string> input;
    } cases[] = {
        {"pattern", {"--size", "16x8", "--length", "10"}},
        {"raw", {"pattern.bgra", "--size", "16x8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.input;
        args.insert(args.end(), {"-o", "whole.mkv"});
        render(args);
        for (int k = 1; k <= 3; ++k) {
            args = c.input;
            args.insert(args.end(), {"-o", "part-" + std::to_string(k) + ".mkv", "--chunk",
                                     std::to_string(k) + "/3"});
            render(args);
        }
        join("joined.mkv", parts(3, "mkv"));
        EXPECT_EQ(framemd5("joined.mkv", "0:v"), framemd5("whole.mkv", "0:v"));
    }
}

// Chunks that are not the N chunks of one render are refused, and nothing is written.
TEST_F(ChunkTest, MismatchedChunksAreRefused) {
    makeSource("in.mp4", "25");
    makeSource("other.mp4", "30");
    for (int k = 1; k <= 3; ++k) {
        render({"in.mp4", "-o", "part-" + std::to_string(k) + ".nut", "--chunk",
                std::to_string(k) + "/3"});
    }
    const CliRun other =
        run({"render", "in.mp4", "-o", "other-2.nut", "--chunk", "2/3", "-e", "255 - c", "-q"});
    ASSERT_EQ(other.status, 0) << other.err;
    render({"in.mp4", "-o", "small-2.nut", "--chunk", "2/3", "--size", "32x18"});
    render({"in.mp4", "-o", "four-2.nut", "--chunk", "2/4"});
    ffmpeg({"-i", "part-2.nut", "-c", "copy", "-metadata", "TINCTOR_VERSION=0.0.1", "old-2.nut"});
    render({"in.mp4", "-o", "whole.mkv"});
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"part-1.nut", "part-3.nut"}, "chunk 2/3 is missing"},
        {{"part-1.nut", "part-2.nut"}, "chunk 3/3 is missing"},
        {{"part-1.nut", "part-2.nut", "part-2.nut", "part-3.nut"}, "are both chunk 2/3"},
        {{"part-1.nut", "other-2.nut", "part-3.nut"}, "rendered with different parameters"},
        {{"part-1.nut", "small-2.nut", "part-3.nut"}, "is 32x18 and 'part-1.nut' 64x36"},
        {{"part-1.nut", "four-2.nut", "part-3.nut"}, "is chunk 2/4 and 'part-1.nut' chunk 1/3"},
        {{"part-1.nut", "old-2.nut", "part-3.nut"},
         "'old-2.nut' was rendered by tinctor 0.0.1 and 'part-1.nut' by tinctor"},
        {{"part-1.nut", "whole.mkv"}, "'whole.mkv' is not a chunk of tinctor render --chunk"},
        {{"part-1.nut", "part-2.nut", "part-3.nut", "--source", "other.mp4"},
         "'other.mp4' is not the clip the chunks were rendered from"},
        {{"part-1.nut", "part-2.nut", "part-3.nut", "--source", "gone.mp4"},
         "cannot open 'gone.mp4': No such file or directory, the chunks' source"},
        {{"part-1.nut", "part-2.nut", "part-3.nut", "-f", "wav"}, "holds only sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"join", "joined.mp4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun joined = run(args);
        EXPECT_EQ(joined.status, 1);
        EXPECT_TRUE(isOneLineError(joined));
        EXPECT_NE(joined.err.find(c.message), std::string::npos) << joined.err;
        EXPECT_FALSE(exists("joined.mp4"));
    }
    // FFV1 is not for MP4: the message says where it goes.
    const CliRun mp4 = run({"join", "joined.mp4", "part-1.nut", "part-2.nut", "part-3.nut"});
    EXPECT_EQ(mp4.status, 1);
    EXPECT_NE(mp4.err.find("cannot hold the chunks' ffv1 video"), std::string::npos) << mp4.err;
    EXPECT_FALSE(exists("joined.mp4"));
}

TEST_F(ChunkTest, BadChunkRequestsAreRefused) {
    makeSource("in.mp4", "25");
    writeFile("in.bgra", std::vector<uint8_t>(4 * 4 * 4 * 3));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"in.mp4", "--chunk", "5/4"},
         "--chunk '5/4': K counts the chunks from 1 to N (here 1..4)"},
        {{"in.mp4", "--chunk", "0/4"}, "K counts the chunks from 1 to N"},
        {{"in.mp4", "--chunk", "0/0"}, "N, the number of chunks, is 1..1000000"},
        {{"in.mp4", "--chunk", "3"}, "--chunk '3': expected K/N"},
        {{"in.mp4", "--chunk", "-1/4"}, "expected K/N"},
        {{"in.mp4", "--chunk", "1/101"}, "the clip has 100 frames, so at most 100 chunks"},
        {{"in.bgra", "--size", "4x4", "--chunk", "1/4"}, "the clip has 3 frames"},
        {{"in.mp4", "--chunk", "1/4", "--start", "1"}, "leave out --start and --duration"},
        {{"in.mp4", "--chunk", "1/4", "--numbering", "cut"}, "leave out --numbering cut"},
        {{"in.mp4", "--numbering", "whole"}, "--numbering 'whole': expected cut or clip"},
        {{"-", "--chunk", "1/4"}, "standard input can be read only once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "part.mkv"});
        const CliRun rendered = run(args);
        EXPECT_EQ(rendered.status, 1);
        EXPECT_TRUE(isOneLineError(rendered));
        EXPECT_NE(rendered.err.find(c.message), std::string::npos) << rendered.err;
        EXPECT_FALSE(exists("part.mkv"));
    }
    const CliRun mp4 = run({"render", "in.mp4", "-o", "part.mp4", "--chunk", "1/4"});
    EXPECT_EQ(mp4.status, 1);
    EXPECT_NE(mp4.err.find("--chunk writes Matroska (.mkv) or NUT (.nut)"), std::string::npos)
        << mp4.err;
}

// A cut numbered as the whole clip renders the frames the whole render has there.
TEST_F(ChunkTest, CutNumberedAsTheClip) {
    makeSource("in.mp4", "25");
    const struct {
        const char* name;
        std::vector<std::string> input;
    } cases[] = {
        {"clip", {"in.mp4"}},
        {"pattern", {"--size", "64x36", "--length", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.input;
        args.insert(args.end(), {"-o", "whole.mkv", "--no-audio"});
        render(args);
        args = c.input;
        args.insert(args.end(), {"-o", "cut.mkv", "--start", "1", "--duration", "1", "--numbering",
                                 "clip", "--no-audio"});
        render(args);
        // The checksums of frames 25..49 of the whole, and of the cut's 25 frames.
        const std::vector<std::string> whole = checksums(framemd5("whole.mkv", "0:v"));
        const std::vector<std::string> cut = checksums(framemd5("cut.mkv", "0:v"));
        ASSERT_EQ(whole.size(), 100u);
        EXPECT_EQ(cut, std::vector<std::string>(whole.begin() + 25, whole.begin() + 50));
    }
}

// The recipes of the README, run here: GNU parallel (through its --sshlogin, on this machine),
// the Slurm array job script with the task's variables set by hand, and the frei0r filter in
// ffmpeg with the concat demuxer.
class RecipeTest : public ChunkTest {
  protected:
    void SetUp() override {
        ChunkTest::SetUp();
        makeSource("in.mp4", "25");
        const CliRun saved = run(
            {"settings", "save", "look.vxs", "-b", "t", "-g", "rnd(0, 255)", "-r", "t * 255 / T"});
        ASSERT_EQ(saved.status, 0) << saved.err;
        render({"in.mp4", "-o", "whole.mkv"});
    }

    void expectWhole(const std::string& joined) {
        EXPECT_EQ(framemd5(joined, "0:v"), framemd5("whole.mkv", "0:v"));
        EXPECT_EQ(streamHash(joined, "0:a"), streamHash("in.mp4", "0:a"));
    }
};

TEST_F(RecipeTest, GnuParallel) {
    const CliRun done = shell(
        "mkdir parts\n"
        "seq 4 | parallel --sshlogin : --halt now,fail=1 \"$T\" render in.mp4 "
        "-o parts/part-{}.nut --chunk {}/4 --settings look.vxs -q -j 1\n"
        "\"$T\" join out.mkv parts/part-*.nut -q\n");
    ASSERT_EQ(done.status, 0) << done.err;
    expectWhole("out.mkv");
}

TEST_F(RecipeTest, SlurmArrayJob) {
    const std::string script = std::string(TINCTOR_EXAMPLES_DIR) + "/farm/tinctor-chunk.sbatch";
    for (int k = 1; k <= 3; ++k) {
        const CliRun task =
            shell("TINCTOR=$T bash '" + script + "' in.mp4 parts --settings look.vxs",
                  {"SLURM_ARRAY_TASK_ID=" + std::to_string(k), "SLURM_ARRAY_TASK_COUNT=3",
                   "SLURM_CPUS_PER_TASK=1"});
        ASSERT_EQ(task.status, 0) << task.err;
    }
    join("out.mkv", {"parts/part-3.nut", "parts/part-1.nut", "parts/part-2.nut"});
    expectWhole("out.mkv");
}

TEST_F(RecipeTest, Frei0rInFfmpeg) {
#ifndef TINCTOR_FREI0R_DIR
    GTEST_SKIP() << "ffmpeg cannot load a filter built with sanitizers";
#else
    // Pictures ffmpeg hands the filter exactly as tinctor reads them: BGRA, losslessly stored.
    ffmpeg({"-i", "in.mp4", "-c:v", "ffv1", "-pix_fmt", "bgra", "-c:a", "copy", "in.mkv"});
    render({"in.mkv", "-o", "whole.mkv"});
    const std::string script = std::string(TINCTOR_EXAMPLES_DIR) + "/farm/ffmpeg-frei0r-chunk.sh";
    const CliRun done = shell(
        "for k in 1 2 3 4; do bash '" + script +
            "' in.mkv $k 4 part-$k.mkv 't|rnd(0, 255)|t * 255 / T||'; done\n"
            "printf \"file '%s'\\n\" part-1.mkv part-2.mkv part-3.mkv part-4.mkv > parts.txt\n"
            "ffmpeg -v error -f concat -safe 0 -i parts.txt -i in.mkv -map 0:v -map 1 -map -1:v "
            "-c copy out.mkv\n",
        {std::string("FREI0R_PATH=") + TINCTOR_FREI0R_DIR});
    ASSERT_EQ(done.status, 0) << done.err;
    // The joined chunks start at 0, where the source's video starts a little later (behind the
    // AAC encoder's delay): the frames are the same.
    EXPECT_EQ(checksums(framemd5("out.mkv", "0:v")), checksums(framemd5("whole.mkv", "0:v")));
    EXPECT_EQ(streamHash("out.mkv", "0:a"), streamHash("in.mkv", "0:a"));
#endif
}

}  // namespace
