// The frei0r filter inside the real hosts: ffmpeg (-vf frei0r=tinctor:...) and melt
// (-filter frei0r.tinctor, one worker and several) render a small generated clip to raw frames,
// which must equal, byte for byte, what tinctor render makes of the same clip and parameters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "host/platform.h"
#include "tests/support/pe_fixture.h"

extern char** environ;

namespace {

constexpr int kFrames = 6;
constexpr const char* kRate = "25";

struct ProgramRun {
    int status = -1;
    std::string err;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

constexpr const char* kThreadsLine = "tinctor: frames rendered on up to ";

// MLT's workers start one by one: the share of each is told again as more run at once.
std::string withoutThreadsLines(std::string err) {
    for (size_t at; (at = err.find(kThreadsLine)) != std::string::npos;) {
        err.erase(at, err.find('\n', at) + 1 - at);
    }
    return err;
}

std::vector<char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// One level of ffmpeg's filter syntax: a backslash before a backslash, a quote and the level's
// separators.
std::string escaped(const std::string& text, const char* separators) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\'' || std::strchr(separators, c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// A frei0r parameter inside -vf: the plugin's list (|), then the filter's options (:), then the
// filter graph (, ; [ ]), each level taking off one escape.
std::string ffmpegValue(const std::string& text) {
    return escaped(escaped(escaped(text, "|"), ":"), ",;[]");
}

// A parameter value for MLT, which reads a value holding '=' as keyframes ("frame=value;..."):
// such a value, or one holding ';', goes in quotes as a single keyframe at frame 0.
std::string meltValue(const std::string& text) {
    if (text.find_first_of("=;") == std::string::npos) return text;
    return "0=\"" + text + "\"";
}

struct HostCase {
    const char* name;
    const char* formula[4];  // B, G, R, A; nullptr: not given
    bool single;
    const char* settings;  // an example file, the custom filter kBuilt, or nullptr
    int sliders[8];        // -1: not given
};

// Built in the scratch folder from a crafted Windows module, in single-expression mode with
// slider 1 at 77.
constexpr const char* kBuilt = "look.mtx";

// clang-format off
const HostCase kCases[] = {
    {"ChannelFormulasWithFrameNumberAndCount",
     {"x * 5 + t * 20", "src(x + t, y, 1) ^ T", "255 - r", nullptr}, false, nullptr,
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"CommasColonsQuotesAndBars",
     {"t > 2 ? src(x, y, 2) : (x | y) * 4 // isn't \"odd\"", "max(b, g) % 7 * 30", nullptr,
      "a - (y < 3 ? 60 : 0)"}, false, nullptr, {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"ComparisonsAndSemicolons",
     {"x == 3 || y >= 20 ? 255 : b // a; b", "g != 0 ? g : 9", nullptr, nullptr}, false, nullptr,
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"SingleExpression",
     {nullptr, nullptr, nullptr, "rnd(0, 255) & (x * 8 + t)"}, true, nullptr,
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"SettingsFileAndSliders",
     {nullptr, nullptr, nullptr, nullptr}, false, "ripple.vxs", {120, 40, -1, -1, -1, -1, -1, 9}},
    {"BuiltCustomFilter",
     {nullptr, nullptr, nullptr, nullptr}, false, kBuilt, {-1, -1, -1, -1, -1, -1, -1, -1}},
};
// clang-format on

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

class Frei0rHosts : public ::testing::TestWithParam<HostCase> {
  protected:
    static void SetUpTestSuite() {
        setenv("FREI0R_PATH", TINCTOR_FREI0R_DIR, 1);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tinctor-frei0r-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Opaque colours from ffmpeg's test source, alpha varying across the frame.
        const ProgramRun made =
            runProgram(FFMPEG_PROGRAM,
                       {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25",
                        "-frames:v", std::to_string(kFrames), "-vf",
                        "format=rgba,geq=r=r(X\\,Y):g=g(X\\,Y):b=b(X\\,Y):a=X*5+Y", "-pix_fmt",
                        "bgra", "-c:v", "ffv1", "in.mkv"},
                       dir_);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<uint8_t> module = makeFixtureImage({moduleResources(), false}).bytes;
        std::ofstream(dir_ / "tinctor.mtx", std::ios::binary)
            .write(reinterpret_cast<const char*>(module.data()),
                   static_cast<std::streamsize>(module.size()));
        const ProgramRun built = runProgram(TINCTOR_PROGRAM,
                                            {"build", "tinctor.mtx", "-o", kBuilt, "--name", "look",
                                             "-e", "x * 8 ^ t * 16 ^ ctl(1)", "--ctl", "1=77"},
                                            dir_);
        ASSERT_EQ(built.status, 0) << built.err;
    }

    // Where the case's settings file is.
    static std::string settingsPath(const HostCase& c) {
        if (c.settings == kBuilt) return (dir_ / kBuilt).string();
        return std::string(TINCTOR_EXAMPLES_DIR) + "/" + c.settings;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static std::vector<char> render(const HostCase& c) {
        const char* options[4] = {"-b", "-g", "-r", "-a"};
        std::vector<std::string> args = {"render", "in.mkv", "-o", "reference.bgra"};
        for (int i = 0; i < 4; ++i) {
            if (c.formula[i] == nullptr) continue;
            args.push_back(c.single && i == 3 ? "-e" : options[i]);
            args.push_back(c.formula[i]);
        }
        if (c.settings != nullptr) {
            args.push_back(c.settings == kBuilt ? "--params-from" : "--settings");
            args.push_back(settingsPath(c));
        }
        for (int i = 0; i < 8; ++i) {
            if (c.sliders[i] < 0) continue;
            args.push_back("--ctl");
            args.push_back(std::to_string(i) + "=" + std::to_string(c.sliders[i]));
        }
        const ProgramRun run = runProgram(TINCTOR_PROGRAM, args, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        return readFile(dir_ / "reference.bgra");
    }

    static std::string slider(int value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value / 255.0);
        return text;
    }

    // The parameters by position, up to the last one given. The options are named: a formula
    // that starts like "x == 3" would otherwise be taken for an option x.
    static std::vector<char> ffmpeg(const HostCase& c) {
        std::string params;
        for (int i = 0; i < 4; ++i) params += ffmpegValue(c.formula[i] ? c.formula[i] : "") + "|";
        if (c.settings != nullptr) params += ffmpegValue(settingsPath(c));
        params += std::string("|") + kRate + "|" + std::to_string(kFrames);
        int last = -1;
        for (int i = 0; i < 8; ++i) {
            if (c.sliders[i] >= 0) last = i;
        }
        if (c.single || last >= 0) params += c.single ? "|y" : "|n";
        for (int i = 0; i <= last; ++i) params += "|" + slider(c.sliders[i] < 0 ? 0 : c.sliders[i]);
        const ProgramRun run =
            runProgram(FFMPEG_PROGRAM,
                       {"-v", "error", "-i", "in.mkv", "-vf",
                        "frei0r=filter_name=tinctor:filter_params=" + params, "-f", "rawvideo",
                        "-pix_fmt", "bgra", "-y", "ffmpeg.bgra"},
                       dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        return readFile(dir_ / "ffmpeg.bgra");
    }

    // The parameters by name; `workers` frames are rendered at once, by as many instances.
    static std::vector<char> melt(const HostCase& c, int workers) {
        const char* names[4] = {"blue", "green", "red", "alpha"};
        std::vector<std::string> args = {"-quiet", "in.mkv", "-filter", "frei0r.tinctor"};
        for (int i = 0; i < 4; ++i) {
            if (c.formula[i] != nullptr) {
                args.push_back(std::string(names[i]) + "=" + meltValue(c.formula[i]));
            }
        }
        if (c.settings != nullptr) args.push_back("settings=" + settingsPath(c));
        if (c.single) args.push_back("single=1");
        for (int i = 0; i < 8; ++i) {
            if (c.sliders[i] >= 0) {
                args.push_back("slider" + std::to_string(i) + "=" + slider(c.sliders[i]));
            }
        }
        args.push_back(std::string("rate=") + kRate);
        args.push_back("count=" + std::to_string(kFrames));
        const std::string out = "melt" + std::to_string(workers) + ".bgra";
        for (const char* a : {"-consumer", "avformat:"}) args.push_back(a);
        args.back() += out;
        for (std::string a : {"f=rawvideo", "pix_fmt=bgra"}) args.push_back(a);
        args.push_back("real_time=-" + std::to_string(workers));
        const ProgramRun run = runProgram(MELT_PROGRAM, args, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        // Nothing on stderr but the lines that say how many threads a frame gets.
        EXPECT_EQ(withoutThreadsLines(run.err).find("tinctor:"), std::string::npos) << run.err;
        return readFile(dir_ / out);
    }

    static std::filesystem::path dir_;
};

std::filesystem::path Frei0rHosts::dir_;

TEST_P(Frei0rHosts, SameFramesAsRender) {
    const HostCase& c = GetParam();
    const std::vector<char> reference = render(c);
    ASSERT_EQ(reference.size(), static_cast<size_t>(48 * 32 * 4 * kFrames));
    EXPECT_TRUE(ffmpeg(c) == reference) << "ffmpeg";
    EXPECT_TRUE(melt(c, 1) == reference) << "melt, one worker";
    // MLT reads a keyframed value without holding its lock, so several workers reading one
    // can see it torn: values that need keyframe quoting go to one worker only.
    bool quoted = false;
    for (const char* formula : c.formula) {
        quoted = quoted || (formula != nullptr && meltValue(formula) != formula);
    }
    if (!quoted) {
        EXPECT_TRUE(melt(c, 3) == reference) << "melt, three workers";
    }
}

// MLT's slice mode hands one instance strips of a frame at once: they are rendered one at a time,
// so a formula of the pixel alone still gives the right frames, and stderr says what formulas of
// coordinates or other rows would see.
TEST_F(Frei0rHosts, MeltStripsAreRenderedOneAtATimeAndReported) {
    const HostCase invert = {"Invert",
                             {"255 - b", "255 - g", "255 - r", nullptr},
                             false,
                             nullptr,
                             {-1, -1, -1, -1, -1, -1, -1, -1}};
    const std::vector<char> reference = render(invert);
    const ProgramRun run =
        runProgram(MELT_PROGRAM,
                   {"-quiet", "in.mkv", "-filter", "frei0r.tinctor", "blue=255 - b",
                    "green=255 - g", "red=255 - r", "threads=4", "-consumer",
                    "avformat:strips.bgra", "f=rawvideo", "pix_fmt=bgra", "real_time=-1"},
                   dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(dir_ / "strips.bgra") == reference);
    // MLT cuts a frame into at most as many strips as there are processors.
    if (platform::usableProcessors() > 1) {
        EXPECT_NE(run.err.find("strips of a frame"), std::string::npos) << run.err;
    }
}

// ffmpeg hands the filter one frame at a time: frames large enough to share are rendered in
// bands on several threads, with random numbers and samples of other rows, giving the frames of
// one thread; stderr says how many threads (TINCTOR_THREADS=1 makes it one).
TEST_F(Frei0rHosts, FfmpegFramesInBandsAsOnOneThread) {
    const ProgramRun made =
        runProgram(FFMPEG_PROGRAM,
                   {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                    "-frames:v", "3", "-pix_fmt", "bgra", "-c:v", "ffv1", "-y", "large.mkv"},
                   dir_);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string swirl = "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, ";
    const std::string params = ffmpegValue("rnd(0, 255)") + "|" + ffmpegValue(swirl + "1)") + "|" +
                               ffmpegValue(swirl + "2) + rnd(-9, 9)") + "|||25|3";
    const auto filter = [&](const char* threads, const char* out) {
        setenv("TINCTOR_THREADS", threads, 1);
        const ProgramRun run = runProgram(FFMPEG_PROGRAM,
                                          {"-v", "error", "-i", "large.mkv", "-vf",
                                           "frei0r=filter_name=tinctor:filter_params=" + params,
                                           "-f", "rawvideo", "-pix_fmt", "bgra", "-y", out},
                                          dir_);
        unsetenv("TINCTOR_THREADS");
        EXPECT_EQ(run.status, 0) << run.err;
        return run.err;
    };
    EXPECT_NE(filter("1", "one.bgra").find(std::string(kThreadsLine) + "1 thread each\n"),
              std::string::npos);
    // The threads are capped by the processors this process may run on.
    const std::string banded = filter("4", "banded.bgra");
    const int threads = std::min(4, platform::usableProcessors());
    const std::string line = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    EXPECT_NE(banded.find(std::string(kThreadsLine) + line + " each\n"), std::string::npos)
        << banded;
    const std::vector<char> one = readFile(dir_ / "one.bgra");
    ASSERT_EQ(one.size(), size_t{320 * 240 * 4 * 3});
    EXPECT_TRUE(readFile(dir_ / "banded.bgra") == one);
}

// An H.264 clip with AAC sound copied into Matroska, as `ffmpeg -i clip.mp4 -c copy clip.mkv`
// makes it: the audio's priming puts the video 21 ms after time 0, less than a frame. ffmpeg
// numbers its frames from 0 as tinctor render does, and with the conversion to BGRA that render
// uses before the filter, formulas that read the source give the same bytes. The frames are 64
// pixels wide: ffmpeg 5.1 repacks narrower ones and passes them without their time.
TEST_F(Frei0rHosts, H264ClipWithSoundAsRenderMakesIt) {
    // clang-format off
    ProgramRun made = runProgram(FFMPEG_PROGRAM, {
        "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25",
        "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.4", "-frames:v", "10",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-y", "h264.mp4"}, dir_);
    // clang-format on
    ASSERT_EQ(made.status, 0) << made.err;
    made = runProgram(FFMPEG_PROGRAM,
                      {"-v", "error", "-i", "h264.mp4", "-c", "copy", "-y", "h264.mkv"}, dir_);
    ASSERT_EQ(made.status, 0) << made.err;
    const struct {
        const char* text;
        std::vector<std::string> formulas;  // -b, -g, -r
        const char* convert;                // before the filter in ffmpeg
    } cases[] = {
        {"frame numbers", {"t * 20", "x * 5", "y * 8"}, ""},
        {"source pixels",
         {"255 - b", "src(x + 1, y, 1)", "t * 20 ^ r"},
         "scale=flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ProgramRun rendered =
            runProgram(TINCTOR_PROGRAM,
                       {"render", "h264.mkv", "-o", "reference.bgra", "-q", "-b", c.formulas[0],
                        "-g", c.formulas[1], "-r", c.formulas[2]},
                       dir_);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        std::string params;
        for (const std::string& formula : c.formulas) params += ffmpegValue(formula) + "|";
        params += "||25|10";
        const ProgramRun filtered = runProgram(
            FFMPEG_PROGRAM,
            {"-v", "error", "-i", "h264.mkv", "-vf",
             std::string(c.convert) + "frei0r=filter_name=tinctor:filter_params=" + params,
             "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-y", "ffmpeg.bgra"},
            dir_);
        ASSERT_EQ(filtered.status, 0) << filtered.err;
        const std::vector<char> reference = readFile(dir_ / "reference.bgra");
        EXPECT_EQ(reference.size(), 64u * 32 * 4 * 10);
        EXPECT_TRUE(readFile(dir_ / "ffmpeg.bgra") == reference);
    }
}

// A plugin whose module folder is missing passes the frames through unchanged in both hosts and
// says once which module it could not load.
TEST_F(Frei0rHosts, WithoutItsModuleFramesPassThroughInBothHosts) {
    const std::filesystem::path lonely = dir_ / "lonely";
    std::filesystem::create_directory(lonely);
    std::filesystem::copy_file(std::filesystem::path(TINCTOR_FREI0R_DIR) / "tinctor.so",
                               lonely / "tinctor.so");
    const ProgramRun decoded = runProgram(FFMPEG_PROGRAM,
                                          {"-v", "error", "-i", "in.mkv", "-f", "rawvideo",
                                           "-pix_fmt", "bgra", "-y", "unchanged.bgra"},
                                          dir_);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const std::vector<char> unchanged = readFile(dir_ / "unchanged.bgra");
    setenv("FREI0R_PATH", lonely.c_str(), 1);
    const ProgramRun ffmpeg =
        runProgram(FFMPEG_PROGRAM,
                   {"-v", "error", "-i", "in.mkv", "-vf", "frei0r=tinctor:255 - b", "-f",
                    "rawvideo", "-pix_fmt", "bgra", "-y", "ffmpeg.bgra"},
                   dir_);
    const ProgramRun melt =
        runProgram(MELT_PROGRAM,
                   {"-quiet", "in.mkv", "-filter", "frei0r.tinctor", "blue=255 - b", "-consumer",
                    "avformat:melt.bgra", "f=rawvideo", "pix_fmt=bgra"},
                   dir_);
    setenv("FREI0R_PATH", TINCTOR_FREI0R_DIR, 1);
    const std::string says =
        "tinctor: cannot load the module '" + (lonely / "tinctor-module/tinctor.so").string();
    for (const auto& [host, run, out] :
         {std::tuple{"ffmpeg", ffmpeg, "ffmpeg.bgra"}, std::tuple{"melt", melt, "melt.bgra"}}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(dir_ / out) == unchanged);
        EXPECT_EQ(run.err.find(says), 0u) << run.err;
        EXPECT_NE(run.err.find("; frames pass through unchanged\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("tinctor:", 1), std::string::npos) << "one line: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Frei0rHosts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
