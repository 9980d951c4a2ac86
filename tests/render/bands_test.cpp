// Frames rendered in bands on several threads against the walk from the top on one thread:
// random formulas (with and without put) on random frames, destinations that cover only part of
// the source, random numbers across band edges, and the abort test while bands run.
#include "engine/bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/render.h"
#include "host/platform.h"
#include "platform/native/native_hooks.h"
#include "tests/support/native_fixture.h"
#include "tests/support/random_formula.h"

namespace {

class Bands : public ::testing::Test {
  protected:
    void SetUp() override { setLeastBandPixels(1); }  // small frames band too
    void TearDown() override {
        setLeastBandPixels(16384);
        native::setInputWaitingHook(nullptr);
    }
};

std::vector<uint8_t> bytesOf(const FilterState* s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    return {p, p + sizeof(FilterState)};
}

// Renders the prepared frame on one thread and again, from the same state and a destination
// filled the same way, in bands; the destinations and every byte of the states must agree.
testing::AssertionResult bandedAsOnOneThread(TestHost& host, int32_t threads) {
    FilterState* s = host.state();
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0x5A});
    const std::vector<uint8_t> before = bytesOf(s);
    setRenderThreads(s, 1);
    const bool oneDone = renderFrame(host.record(), s, &s->params);
    const std::vector<uint8_t> oneDst = host.dstPixels;
    std::vector<uint8_t> oneState = bytesOf(s);
    std::memcpy(static_cast<void*>(s), before.data(), sizeof(FilterState));
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0x5A});
    setRenderThreads(s, threads);
    const bool bandedDone = renderFrame(host.record(), s, &s->params);
    std::vector<uint8_t> bandedState = bytesOf(s);
    // The thread count itself is the one field that is meant to differ.
    constexpr size_t kThreads = offsetof(FilterState, renderThreads);
    std::memset(oneState.data() + kThreads, 0, 4);
    std::memset(bandedState.data() + kThreads, 0, 4);
    if (!oneDone || !bandedDone) return testing::AssertionFailure() << "a render stopped";
    if (oneDst != host.dstPixels) return testing::AssertionFailure() << "the pixels differ";
    const auto differs = std::mismatch(oneState.begin(), oneState.end(), bandedState.begin());
    if (differs.first != oneState.end()) {
        return testing::AssertionFailure()
               << "the state differs from byte " << differs.first - oneState.begin();
    }
    return testing::AssertionSuccess();
}

struct Shape {
    int width, height, left, top;
};

// A frame of the shape with random bytes and sliders, its formulas compiled, the frame prepared.
void setUpFrame(TestHost& host, const Shape& shape, const std::string (&formulas)[4], bool single,
                std::mt19937& random) {
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    host.sourceMap()->bounds = {shape.left, shape.top, shape.left + shape.width,
                                shape.top + shape.height};
    FilterState* s = preparedState(host);
    s->params.singleExpression = single ? 1 : 0;
    for (int i = 0; i < 8; ++i) s->params.sliderValue[i] = static_cast<int32_t>(random() % 256);
    for (int c = 0; c < 4; ++c) setFormula(s->params, c, formulas[c]);
    compileAll(s, &s->params);
    host.record()->part = static_cast<int32_t>(random() % 40000);
    prepareFrame(host.record(), s, &s->params);
}

TEST_F(Bands, RandomFormulasOnRandomFramesAsOnOneThread) {
    const Vocabulary vocabulary;
    std::mt19937 random(2424);
    static constexpr Shape kShapes[] = {{1, 2, 0, 0},  {3, 7, 0, 0},   {17, 9, 0, 0},
                                        {5, 40, 3, 2}, {33, 5, -4, 7}, {9, 11, 100, -3}};
    const char* longRun = std::getenv("TINCTOR_DIFFERENTIAL_ROUNDS");
    const int rounds = longRun != nullptr ? std::atoi(longRun) / 10 : 160;
    for (int round = 0; round < rounds; ++round) {
        const Shape shape = kShapes[random() % (sizeof kShapes / sizeof kShapes[0])];
        TestHost host(shape.width, shape.height);
        // Destinations a little narrower or shorter than the source, now and then.
        HostRect& dstBounds = host.destinationMap()->bounds;
        if (random() % 4 == 0) dstBounds.right -= static_cast<int32_t>(random() % 2);
        if (random() % 4 == 0) dstBounds.bottom -= static_cast<int32_t>(random() % 3);
        const bool single = random() % 4 == 0;
        std::string formulas[4];
        std::string description = single ? " (single expression)" : "";
        for (std::string& text : formulas) {
            do {
                text = randomFormula(random, vocabulary, 1 + static_cast<int>(random() % 4));
                // Draws in most rounds, so that bands start their generators mid-frame.
                if (random() % 2 == 0) text = "rnd(-5, " + text + ") + " + text;
                if (round % 3 == 0) text = "put(" + text + ", 7) + get(7)";
            } while (text.size() >= kFormulaCapacity || !compiles(text));
            description += "\n  " + text;
        }
        setUpFrame(host, shape, formulas, single, random);
        const int32_t threads = 2 + static_cast<int32_t>(random() % 6);
        EXPECT_TRUE(bandedAsOnOneThread(host, threads)) << "round " << round << description;
        if (round % 5 == 0) {  // the interpreter in bands too
            const InterpretOnly interpret;
            EXPECT_TRUE(bandedAsOnOneThread(host, threads)) << "round " << round << description;
        }
    }
}

// A frame that bands only when no formula writes a cell: with a store, pixels would see each
// other's stores in another order.
TEST_F(Bands, OnlyFramesWithoutStoresBand) {
    TestHost host(8, 8);
    std::mt19937 random(8);
    const DecodedProgram none[4] = {};
    FrameWalk walk;
    for (const bool store : {false, true}) {
        SCOPED_TRACE(store);
        const std::string noise = "c + rnd(-24, 24)";
        const std::string formulas[4] = {noise, noise, store ? "put(x, 1)" : "get(1)", "a"};
        setUpFrame(host, {8, 8, 0, 0}, formulas, false, random);
        FilterState* s = host.state();
        s->left = 0;
        s->right = 8;
        s->top = 0;
        s->bottom = 8;
        DecodedProgram programs[4];
        for (int c = 0; c < 4; ++c) decodeProgram(s->program[c], programs[c]);
        setRenderThreads(s, 4);  // capped by the processors this process may run on
        EXPECT_EQ(bandsFor(walk, *s, programs),
                  store ? 1 : std::min(4, platform::usableProcessors()));
        EXPECT_TRUE(bandedAsOnOneThread(host, 4));
        setRenderThreads(s, 1);
        EXPECT_EQ(bandsFor(walk, *s, none), 1);
    }
}

// Waiting input stops every band; only the calling thread looks for it, and the state keeps its
// programs and parameters whatever the bands reached.
TEST_F(Bands, WaitingInputStopsEveryBand) {
    static std::thread::id caller;
    static int foreignCalls;
    caller = std::this_thread::get_id();
    foreignCalls = 0;
    native::setInputWaitingHook([] {
        if (std::this_thread::get_id() != caller) ++foreignCalls;
        return true;
    });
    TestHost host(16, 64);
    std::mt19937 random(64);
    const std::string formulas[4] = {"x", "y", "rnd(0, 255)", "255"};
    setUpFrame(host, {16, 64, 0, 0}, formulas, false, random);
    FilterState* s = host.state();
    const auto kept = std::make_unique<FilterState>(*s);
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0x5A});
    setRenderThreads(s, 4);
    EXPECT_FALSE(renderFrame(host.record(), s, &s->params));
    EXPECT_EQ(foreignCalls, 0);
    EXPECT_EQ(std::memcmp(s->program, kept->program, sizeof s->program), 0);
    EXPECT_EQ(std::memcmp(&s->params, &kept->params, sizeof s->params), 0);
    // The band on the calling thread stops after its first row: the rest of its 16 are left.
    int untouchedRows = 0;
    for (int row = 0; row < 64; ++row) untouchedRows += host.dstPixels[row * 64 + 3] == 0x5A;
    EXPECT_GE(untouchedRows, 15);
}

TEST_F(Bands, ThreadsAreCappedByTheProcessorsAndTheSwitch) {
    TestHost host(4, 4);
    FilterState* s = preparedState(host);
    EXPECT_EQ(setRenderThreads(s, 0), 1);
    EXPECT_EQ(setRenderThreads(s, -3), 1);
    EXPECT_LE(setRenderThreads(s, 100000), 64);
    setenv("TINCTOR_THREADS", "1", 1);
    EXPECT_EQ(setRenderThreads(s, 8), 1);
    setenv("TINCTOR_THREADS", "2", 1);
    EXPECT_LE(setRenderThreads(s, 8), 2);
    unsetenv("TINCTOR_THREADS");
}

}  // namespace
