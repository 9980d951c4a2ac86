// The frei0r functions of the plugin, called as a host calls them: the plugin loaded with the
// dynamic loader, instances constructed, parameters set and frames updated.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "tests/support/fifo_watchdog.h"

namespace {

// Loads the plugin once, through plugin(), into a table of function pointers that the tests call.
// A typical test makes an Instance, which calls f0r_init and f0r_construct, sets parameters by
// position, renders the small known frame of sourceFrame() and compares bytes taken out with
// channel(). The fixture checks the library and f0r_update first, and a failure there keeps the
// test body from running. The library is shared by all tests and threads, while parameters and the
// frame count belong to one instance.
struct Plugin {
    void* library = nullptr;
    decltype(&f0r_init) init = nullptr;
    decltype(&f0r_get_plugin_info) pluginInfo = nullptr;
    decltype(&f0r_get_param_info) paramInfo = nullptr;
    decltype(&f0r_construct) construct = nullptr;
    decltype(&f0r_destruct) destruct = nullptr;
    decltype(&f0r_set_param_value) setValue = nullptr;
    decltype(&f0r_get_param_value) getValue = nullptr;
    decltype(&f0r_update) update = nullptr;
};

// dlsym gives null for a symbol the library does not export, and that null is stored, so a missing
// function shows as an unset entry.
template <typename F>
void bind(void* library, const char* name, F* function) {
    *function = reinterpret_cast<F>(dlsym(library, name));
}

// The static is filled on the first call, once even if several threads arrive together. The
// library is never closed, so the pointers stay valid until the process ends.
const Plugin& plugin() {
    static const Plugin loaded = [] {
        Plugin p;
        p.library = dlopen(TINCTOR_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (p.library == nullptr) return p;
        bind(p.library, "f0r_init", &p.init);
        bind(p.library, "f0r_get_plugin_info", &p.pluginInfo);
        bind(p.library, "f0r_get_param_info", &p.paramInfo);
        bind(p.library, "f0r_construct", &p.construct);
        bind(p.library, "f0r_destruct", &p.destruct);
        bind(p.library, "f0r_set_param_value", &p.setValue);
        bind(p.library, "f0r_get_param_value", &p.getValue);
        bind(p.library, "f0r_update", &p.update);
        return p;
    }();
    return loaded;
}

constexpr unsigned kWidth = 8;
constexpr unsigned kHeight = 4;
constexpr size_t kPixels = kWidth * kHeight;

using Frame = std::vector<uint32_t>;

// Pixel k: blue k, green 2k, red 3k, alpha 200.
Frame sourceFrame() {
    // With 32 pixels the largest values are 31, 62 and 93, so no channel spills into the next.
    // Pixel 5 is 0xC80F0A05: alpha 200, red 15, green 10, blue 5.
    Frame frame(kPixels);
    for (uint32_t k = 0; k < kPixels; ++k) frame[k] = k | (2 * k) << 8 | (3 * k) << 16 | 200u << 24;
    return frame;
}

// c counts bytes from the lowest: 0 blue, 1 green, 2 red, 3 alpha. kBlue to kAlpha have the same
// values, so a formula's parameter index is also its channel.
uint8_t channel(uint32_t pixel, int c) {
    return static_cast<uint8_t>(pixel >> (8 * c));
}

// One instance, destroyed with the test.
class Instance {
  public:
    // handle_ is null when construction is refused; set and update pass it on unchecked, so tests
    // ask ok() first.
    Instance() {
        if (plugin().init != nullptr) plugin().init();
        handle_ = plugin().construct(kWidth, kHeight);
    }
    ~Instance() {
        if (handle_ != nullptr) plugin().destruct(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return handle_ != nullptr; }
    // frei0r takes the address of the char pointer, not the text itself, so a null text still
    // arrives as a valid pointer to a null string.
    void set(int index, const char* text) {
        f0r_param_string value = const_cast<char*>(text);  // frei0r's type; the plugin copies
        plugin().setValue(handle_, &value, index);
    }
    void set(int index, double value) { plugin().setValue(handle_, &value, index); }
    Frame update(double time, const Frame& in) {
        // The filler makes a pixel the plugin did not write stand out. in must hold kPixels
        // pixels, the size the instance was constructed with.
        Frame out(kPixels, 0xDEADBEEF);
        plugin().update(handle_, time, in.data(), out.data());
        return out;
    }
    f0r_instance_t handle() const { return handle_; }

  private:
    f0r_instance_t handle_ = nullptr;
};

// Positions in the plugin's parameter list, in the order the first test checks. Slider n is
// kSlider0 + n, so the sliders take 8 to 15.
enum Param { kBlue, kGreen, kRed, kAlpha, kSettings, kRate, kCount, kSingle, kSlider0 };

class Frei0rPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(plugin().library, nullptr) << dlerror();
        ASSERT_NE(plugin().update, nullptr);
    }
};

TEST_F(Frei0rPlugin, DescribesItselfAndItsParametersBeforeInit) {
    // A host may ask before f0r_init (MLT does when it scans its plugin folder).
    f0r_plugin_info_t info{};
    plugin().pluginInfo(&info);
    EXPECT_STREQ(info.name, "Tinctor");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_BGRA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    ASSERT_NE(info.explanation, nullptr);

    // ffmpeg sets parameters by position: this order is what its users write.
    struct Row {
        const char* name;
        int type;
    };
    const Row expected[] = {
        {"blue", F0R_PARAM_STRING},     {"green", F0R_PARAM_STRING},
        {"red", F0R_PARAM_STRING},      {"alpha", F0R_PARAM_STRING},
        {"settings", F0R_PARAM_STRING}, {"rate", F0R_PARAM_STRING},
        {"count", F0R_PARAM_STRING},    {"single", F0R_PARAM_BOOL},
        {"slider0", F0R_PARAM_DOUBLE},  {"slider1", F0R_PARAM_DOUBLE},
        {"slider2", F0R_PARAM_DOUBLE},  {"slider3", F0R_PARAM_DOUBLE},
        {"slider4", F0R_PARAM_DOUBLE},  {"slider5", F0R_PARAM_DOUBLE},
        {"slider6", F0R_PARAM_DOUBLE},  {"slider7", F0R_PARAM_DOUBLE},
    };
    // Fatal, because the loop indexes expected by num_params and would run past its end if the
    // plugin reported more.
    ASSERT_EQ(info.num_params, static_cast<int>(std::size(expected)));
    for (int i = 0; i < info.num_params; ++i) {
        SCOPED_TRACE(i);
        f0r_param_info_t param{};
        plugin().paramInfo(&param, i);
        EXPECT_STREQ(param.name, expected[i].name);
        EXPECT_EQ(param.type, expected[i].type);
        EXPECT_NE(param.explanation, nullptr);
    }
}

// Rate and count are numbers as text, however the host writes them.
TEST_F(Frei0rPlugin, FrameNumbersComeFromTimeAndRateInAnyOrder) {
    const char* const numbers[][2] = {{"25", "10"}, {" 25 ", "10.0"}, {"25,0", "1e1"}};
    for (const auto& [rate, count] : numbers) {
        SCOPED_TRACE(rate);
        Instance instance;
        ASSERT_TRUE(instance.ok());
        instance.set(kBlue, "t");
        instance.set(kGreen, "T");
        instance.set(kRed, "rnd(0, 255)");
        instance.set(kRate, rate);
        instance.set(kCount, count);
        const Frame in = sourceFrame();
        // Time times rate gives the frame: 0.36 * 25 is 9. Most of these times have no exact
        // binary value, so the product may land just beside the whole number. The order jumps, so
        // a mere update counter, giving 0, 1, 2, 3, 4, fails.
        const double times[] = {0.2, 0.04, 0.36, 0.0, 0.2};
        const int frames[] = {5, 1, 9, 0, 5};
        std::vector<Frame> outs;
        for (size_t i = 0; i < std::size(times); ++i) {
            SCOPED_TRACE(times[i]);
            outs.push_back(instance.update(times[i], in));
            for (uint32_t pixel : outs.back()) {
                ASSERT_EQ(channel(pixel, 0), frames[i]);
                ASSERT_EQ(channel(pixel, 1), 10);
                ASSERT_EQ(channel(pixel, 3), 200);  // the default alpha formula keeps alpha
            }
        }
        // Frame 5 again gives frame 5's random numbers.
        EXPECT_EQ(outs[4], outs[0]);
        EXPECT_NE(outs[1], outs[0]);
    }
}

// As MLT's workers: one instance per thread, all rendering at once, each frame out of order.
TEST_F(Frei0rPlugin, InstancesOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kFramesEach = 6;
    // first is the worker's offset into the 24 frames: with 3 it renders 3, 7, 11, 15, 19 and 23.
    // A refused instance leaves outs short, which the size check after the join catches.
    auto renderFrames = [](int first, std::vector<Frame>* outs) {
        Instance instance;
        if (!instance.ok()) return;
        // Both formulas depend on t, and rnd must repeat its numbers for the same frame, or the
        // threaded results could not equal the sequential ones.
        instance.set(kBlue, "rnd(0, 255) ^ t");
        instance.set(kGreen, "src(x + t, y, 2)");
        instance.set(kRate, "25");
        for (int i = 0; i < kFramesEach; ++i) {
            const int frame = (first + i * kThreads) % (kThreads * kFramesEach);
            outs->push_back(instance.update(frame / 25.0, sourceFrame()));
        }
    };
    std::vector<Frame> alone[kThreads];
    for (int t = 0; t < kThreads; ++t) renderFrames(kThreads - 1 - t, &alone[t]);
    std::vector<Frame> together[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread fills its own vector and the array holding them does not move, so no lock is
        // needed; results are read after the join.
        threads.emplace_back(renderFrames, kThreads - 1 - t, &together[t]);
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(together[t].size(), static_cast<size_t>(kFramesEach));
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
    }
}

TEST_F(Frei0rPlugin, WithoutRateFramesAreCounted) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    instance.set(kBlue, "t");
    const Frame in = sourceFrame();
    // The time stays at 7.5, so 0, 1, 2 can come only from counting this instance's updates from
    // zero.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(channel(instance.update(7.5, in)[0], 0), frame);
    }
}

// A formula that does not compile, a settings file that cannot be read, a formula too long:
// the frame passes through unchanged and one line on stderr says why; mending the parameter
// renders again.
TEST_F(Frei0rPlugin, UnusableParametersPassFramesThrough) {
    const std::string tooLong(1024, '1');
    const std::string notModule =
        (std::filesystem::temp_directory_path() / ("tinctor-" + std::to_string(getpid()) + ".mtx"))
            .string();
    std::ofstream(notModule) << "MZ";
    const std::string longSettings =
        (std::filesystem::temp_directory_path() / ("tinctor-" + std::to_string(getpid()) + ".vxs"))
            .string();
    {
        // The enclosing block closes the stream, and so flushes it, before an instance reads the
        // file.
        std::ofstream out(longSettings, std::ios::binary);
        out << "%RGB-1.0\r";
        // The literal is split because a hex escape takes every hex digit that follows: in one
        // piece, \x017 would be the single character 0x17 instead of 0x01 and then 7.
        for (int i = 0; i < 8; ++i)
            out << "\x01"
                << "7\r";
        out << std::string(1030, ' ') << "1\r\r\r\r\r";  // one formula longer than it can be
    }
    // Inputs that must be files: refused at once, never waited on.
    const std::string scratch =
        std::filesystem::temp_directory_path() / ("tinctor-" + std::to_string(getpid()) + "-pipe");
    // The -pipe suffix keeps these names apart from the two files above, which have the same
    // extensions. Opening a FIFO for reading normally blocks until a writer comes, so the file
    // type has to be checked first.
    const FifoWatchdog settingsPipe(scratch + ".vxs");
    const FifoWatchdog modulePipe(scratch + ".mtx");
    ASSERT_TRUE(settingsPipe.made() && modulePipe.made());
    struct Case {
        int index;
        std::string value;
        bool single;
        const char* says;
    };
    const Case cases[] = {
        {kBlue, "min(x, 1", false, "the blue formula does not compile"},
        {kAlpha, "x +", true, "the single formula does not compile"},
        {kRed, "1 +* 2", false, "the red formula does not compile"},
        {kSettings, "/nonexistent/look.vxs", false, "/nonexistent/look.vxs"},
        {kSettings, "/nonexistent/look.mtx", false, "cannot open the custom filter"},
        {kSettings, notModule, false, "no PE image"},
        {kSettings, scratch + ".vxs", false, "is a FIFO (named pipe), not a settings file"},
        {kSettings, scratch + ".mtx", false, "is a FIFO (named pipe), not a module file"},
        {kSettings, "/dev/zero", false, "'/dev/zero' is a device, not a settings file"},
        {kSettings, longSettings, false, "holds a formula of more than 1023 characters"},
        {kGreen, tooLong, false, "the green formula is 1024 bytes long"},
        {kRate, "25 fps", false, "the rate '25 fps' is not a number"},
        {kCount, "all", false, "the count 'all' is not a number"},
    };
    const Frame in = sourceFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Instance instance;
        ASSERT_TRUE(instance.ok());
        if (c.single) instance.set(kSingle, 1.0);
        instance.set(c.index, c.value.c_str());
        testing::internal::CaptureStderr();
        // Only this update runs with stderr captured, so the message must come from rendering, not
        // from setting the parameter.
        const Frame out = instance.update(0, in);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, in);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("pass through unchanged"), std::string::npos) << said;

        const bool formula = c.index <= kAlpha;
        // Mends the same instance, to show that a failure does not stick. After a bad settings
        // file, rate or count, blue is set to 77 as well, so that there is a value to look for.
        instance.set(c.index, formula ? "77" : c.index == kSettings ? "" : "25");
        if (!formula) instance.set(kBlue, "77");
        const Frame mended = instance.update(0.04, in);
        // A formula's own channel must show 77, as red does with index 2 and channel 2; in the
        // other cases channel 0 does. Pixel 3 holds 3, 6, 9 and 200 in the source, so an unchanged
        // frame cannot pass.
        EXPECT_EQ(channel(mended[3], formula && !c.single ? c.index : 0), 77);
    }
    std::filesystem::remove(notModule);
    std::filesystem::remove(longSettings);
}

TEST_F(Frei0rPlugin, SingleExpressionIgnoresTheOtherFormulas) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    instance.set(kBlue, "min(");  // not used in single-expression mode
    instance.set(kAlpha, "128");
    instance.set(kSingle, 1.0);
    // 128 is 0x80, here in all four bytes: alpha is replaced too, not left at the source's 200.
    for (uint32_t pixel : instance.update(0, sourceFrame())) EXPECT_EQ(pixel, 0x80808080u);
}

// The expected bytes are the value times 255, rounded to nearest and clamped: 0.5 gives 127.5 and
// so 128, 0.25 gives 63.75 and so 64, -1 gives 0 and 2 gives 255.
TEST_F(Frei0rPlugin, SlidersMapZeroToOneOntoBytes) {
    const struct {
        double value;
        int byte;
    } cases[] = {{0, 0}, {1, 255}, {0.5, 128}, {0.25, 64}, {0.1, 26}, {-1, 0}, {2, 255}};
    Instance instance;
    ASSERT_TRUE(instance.ok());
    instance.set(kBlue, "ctl(3)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        instance.set(kSlider0 + 3, c.value);
        EXPECT_EQ(channel(instance.update(0, sourceFrame())[5], 0), c.byte);
    }
}

TEST_F(Frei0rPlugin, SettingsFileUnderFormulaParameters) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    instance.set(kSettings, TINCTOR_EXAMPLES_DIR "/invert.vxs");
    instance.set(kRed, "0");  // over the file's red formula
    const Frame in = sourceFrame();
    const Frame out = instance.update(0, in);
    for (size_t k = 0; k < kPixels; ++k) {
        EXPECT_EQ(channel(out[k], 0), 255 - channel(in[k], 0));
        EXPECT_EQ(channel(out[k], 1), 255 - channel(in[k], 1));
        EXPECT_EQ(channel(out[k], 2), 0);
        EXPECT_EQ(channel(out[k], 3), channel(in[k], 3));
    }
}

TEST_F(Frei0rPlugin, InPlaceFramesReadTheWholeSource) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    // Each pixel takes blue from its right neighbour, so a render that overwrote a source pixel
    // before it was read for that would differ from the one into a separate buffer.
    instance.set(kBlue, "src(x + 1, y, 0)");
    const Frame in = sourceFrame();
    const Frame apart = instance.update(0, in);
    Frame inPlace = in;
    plugin().update(instance.handle(), 0, inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, apart);
}

TEST_F(Frei0rPlugin, NumbersAndFlagReadBackAsStored) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    // The flag reads back as a whole 0 or 1, so 0.7 gives 1 and 0.2 gives 0. A slider is clamped,
    // so 3 gives 1, and NaN, which compares false with both limits, must still end at 0.
    const struct {
        int index;
        double set;
        double read;
    } cases[] = {{kSingle, 0.7, 1},
                 {kSingle, 0.2, 0},
                 {kSlider0 + 7, 0.5, 0.5},
                 {kSlider0, 3, 1},
                 {kSlider0, NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        instance.set(c.index, c.set);
        // No expected value is -1, so a getter that writes nothing fails.
        double value = -1;
        plugin().getValue(instance.handle(), &value, c.index);
        EXPECT_EQ(value, c.read);
    }
}

TEST_F(Frei0rPlugin, StringParametersReadBack) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    f0r_param_string value = nullptr;
    // The count x is no number, yet it must read back: text is kept as given, and a bad count is
    // turned down when a frame is rendered.
    const std::pair<int, const char*> cases[] = {
        {kGreen, "255 - g"}, {kSettings, "a.vxs"}, {kRate, "29.97"}, {kCount, "x"}};
    for (const auto& [index, text] : cases) {
        instance.set(index, text);
        plugin().getValue(instance.handle(), &value, index);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, text);
    }
    instance.set(kGreen, static_cast<const char*>(nullptr));
    plugin().getValue(instance.handle(), &value, kGreen);
    EXPECT_STREQ(value, "");
}

TEST_F(Frei0rPlugin, RefusesFramesItCannotHold) {
    // The last two hold 1048576 pixels, fewer than a 1920 by 1080 frame, so it is the length of
    // one side that must be refused, not the total.
    const unsigned sizes[][2] = {{0, 4}, {4, 0}, {1u << 20, 1}, {1, 1u << 20}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        testing::internal::CaptureStderr();
        f0r_instance_t instance = plugin().construct(size[0], size[1]);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(instance, nullptr);
        if (instance != nullptr) plugin().destruct(instance);
    }
}

}  // namespace
