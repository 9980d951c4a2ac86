// Frame preparation and rendering through the in-process host: channel order, single
// expression, clamping, empty bounds, the abort test, per-frame state and the frame callback.
#include "engine/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler/channel.h"
#include "engine/entry.h"
#include "platform/native/native_hooks.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"

namespace {

// The abort test: answers "input waiting" from call number `waitingFrom` on (0: never).
int inputCalls = 0;
int waitingFrom = 0;
bool inputHook() {
    ++inputCalls;
    return waitingFrom != 0 && inputCalls >= waitingFrom;
}

struct CallbackCall {
    int32_t frame;
    HostHandle source;
    HostPixMap* map;
    int32_t privateData;
};
std::vector<CallbackCall> callbackCalls;
int32_t recordingCallback(int32_t frame, HostHandle source, HostPixMap* map, int32_t privateData) {
    callbackCalls.push_back({frame, source, map, privateData});
    return 0;
}

constexpr uint8_t kUntouched = 0xEE;

class Render : public ::testing::Test {
  protected:
    void SetUp() override {
        inputCalls = 0;
        waitingFrom = 0;
        callbackCalls.clear();
        native::setInputWaitingHook(inputHook);
    }
    void TearDown() override { native::setInputWaitingHook(nullptr); }

    // A host with a state whose four formulas (B, G, R, A) are compiled; the source pixels get
    // distinct bytes and the destination is filled with kUntouched.
    static void setUp(TestHost& host, const char* const (&formulas)[4], bool single = false) {
        xFilter(kSelectorCreateState, host.video);
        ParamBlock& params = host.state()->params;
        for (int i = 0; i < 4; ++i) setFormula(params, i, formulas[i]);
        params.singleExpression = single ? 1 : 0;
        compileAll(host.state(), &params);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(host.state()->status.failed[i], 0) << formulas[i];
        for (size_t i = 0; i < host.srcPixels.size(); ++i) {
            host.srcPixels[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        std::memset(host.dstPixels.data(), kUntouched, host.dstPixels.size());
    }

    // Prepares and renders the record's frame as the editor's preview does.
    static bool preview(TestHost& host) {
        FilterState* s = host.state();
        prepareFrame(host.record(), s, &s->params);
        return renderFrame(host.record(), s, &s->params);
    }

    static const uint8_t* dst(TestHost& host, int column, int row) {
        const HostPixMap* map = host.destinationMap();
        return host.dstPixels.data() + row * map->rowBytes + column * 4;
    }
    static const uint8_t* src(TestHost& host, int column, int row) {
        const HostPixMap* map = host.sourceMap();
        return host.srcPixels.data() + row * map->rowBytes + column * 4;
    }
    static bool untouched(TestHost& host, int column, int row) {
        const uint8_t* p = dst(host, column, row);
        return p[0] == kUntouched && p[1] == kUntouched && p[2] == kUntouched && p[3] == kUntouched;
    }
};

TEST_F(Render, FourChannelsInTheOrderBlueGreenRedAlpha) {
    constexpr int kW = 5, kH = 4;
    TestHost host(kW, kH);
    // Blue leaves 2x in cell 0 for green to read: blue runs first within the pixel.
    setUp(host, {"put(x * 2, 0)", "get(0) + y * 16", "p + 100", "255 - c"});
    EXPECT_EQ(xFilter(0, host.video), 0);
    for (int row = 0; row < kH; ++row) {
        for (int x = 0; x < kW; ++x) {
            SCOPED_TRACE(testing::Message() << "column " << x << " row " << row);
            const uint8_t* out = dst(host, x, row);
            EXPECT_EQ(out[0], 2 * x);
            EXPECT_EQ(out[1], 2 * x + (kH - 1 - row) * 16);
            EXPECT_EQ(out[2], 102);
            EXPECT_EQ(out[3], 255 - src(host, x, row)[3]);
        }
    }
}

TEST_F(Render, SingleExpressionWritesAllFourBytes) {
    TestHost host(3, 2);
    // Only the fourth formula runs, with channel 0: c is the blue byte and p is 0.
    setUp(host, {"1", "2", "3", "min(c + p * 1000 + 7, 255)"}, true);
    EXPECT_EQ(xFilter(0, host.video), 0);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 3; ++x) {
            const int expected = std::min(src(host, x, row)[0] + 7, 255);
            for (int z = 0; z < 4; ++z) EXPECT_EQ(dst(host, x, row)[z], expected) << z;
        }
    }
}

TEST_F(Render, ResultsAreClamped) {
    const struct {
        const char* formula;
        uint8_t stored;
    } cases[] = {{"-1", 0}, {"256", 255}, {"2147483647", 255}, {"-2147483648", 0},
                 {"0", 0},  {"255", 255}, {"128", 128},        {"1000000 * 1000000", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        TestHost host(1, 1);
        setUp(host, {c.formula, c.formula, c.formula, c.formula});
        xFilter(0, host.video);
        for (int z = 0; z < 4; ++z) EXPECT_EQ(dst(host, 0, 0)[z], c.stored);
    }
}

TEST_F(Render, EmptyBounds) {
    const struct {
        const char* text;
        HostRect bounds;
        int queueTests;
    } cases[] = {
        {"top equal to bottom", {0, 4, 4, 4}, 0},
        {"top below bottom", {0, 3, 4, 1}, 0},
        {"left equal to right: still one test per row", {2, 0, 2, 4}, 4},
        {"left right of right", {3, 1, 1, 4}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestHost host(4, 4);
        setUp(host, {"1", "1", "1", "1"});
        host.sourceMap()->bounds = c.bounds;
        inputCalls = 0;
        EXPECT_TRUE(preview(host));
        EXPECT_EQ(inputCalls, c.queueTests);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 4; ++x) ASSERT_TRUE(untouched(host, x, row));
        }
    }
}

TEST_F(Render, WaitingInputStopsTheFrameAfterTheRow) {
    constexpr int kH = 6;
    TestHost host(3, kH);
    setUp(host, {"200", "200", "200", "200"});
    waitingFrom = 2;                       // input arrives while the second row is rendered
    EXPECT_EQ(xFilter(0, host.video), 0);  // the host is not told
    EXPECT_EQ(inputCalls, 2);
    for (int row = 0; row < kH; ++row) {
        for (int x = 0; x < 3; ++x) {
            if (row < 2) {
                EXPECT_EQ(dst(host, x, row)[0], 200);
            } else {
                EXPECT_TRUE(untouched(host, x, row)) << "row " << row;
            }
        }
    }
    // Input that arrives during the last row still reports the frame as stopped.
    inputCalls = 0;
    waitingFrom = kH;
    EXPECT_FALSE(preview(host));
    EXPECT_EQ(dst(host, 2, kH - 1)[3], 200);
    // Without input every row is done, with one test per row.
    inputCalls = 0;
    waitingFrom = 0;
    EXPECT_TRUE(preview(host));
    EXPECT_EQ(inputCalls, kH);
}

TEST_F(Render, CellsAndRandomNumbersStartAgainEveryFrame) {
    const std::array<int, 5> rnd1 = {148, 64, 179, 0, 248};  // rnd(0, 255) on frame 1
    const struct {
        const char* formula;
        int32_t frame;
        std::array<int, 5> expected;
    } cases[] = {
        {"put(get(0) + 1, 0)", 1, {1, 2, 3, 4, 5}},  // the evaluations of the frame
        {"rnd(0, 255)", 1, rnd1},
        // Frame 0 draws negative raw values first and third: they land in the range too.
        {"rnd(0, 255)", 0, {10, 35, 106, 115, 158}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        TestHost host(5, 1);
        setUp(host, {"0", "0", "0", c.formula}, true);
        host.record()->part = c.frame;
        for (int render = 0; render < 2; ++render) {
            xFilter(0, host.video);
            for (int x = 0; x < 5; ++x) EXPECT_EQ(dst(host, x, 0)[0], c.expected[x]) << x;
        }
    }
    // Four formulas draw in channel order within the pixel.
    TestHost host(1, 1);
    setUp(host, {"rnd(0, 255)", "rnd(0, 255)", "rnd(0, 255)", "rnd(0, 255)"});
    host.record()->part = 1;
    xFilter(0, host.video);
    for (int z = 0; z < 4; ++z) EXPECT_EQ(dst(host, 0, 0)[z], rnd1[z]);
}

TEST_F(Render, TheSameFrameRendersIdentically) {
    TestHost host(7, 5);
    setUp(host, {"rnd(0, 255) ^ get(3)", "put(rnd(-50, 300) + c, 3)", "rnd(x, 255)",
                 "put(get(1) + rnd(0, 9), 1)"});
    host.record()->part = 12;
    xFilter(0, host.video);
    const std::vector<uint8_t> first = host.dstPixels;
    host.record()->part = 13;
    xFilter(0, host.video);
    EXPECT_NE(host.dstPixels, first);  // another frame, other numbers
    host.record()->part = 12;
    xFilter(0, host.video);
    EXPECT_EQ(host.dstPixels, first);
}

TEST_F(Render, PrepareFrameFillsTheContext) {
    TestHost host(1, 1);
    setUp(host, {"0", "0", "0", "0"});
    FilterState* s = host.state();
    const int32_t sliders[8] = {255, 0, 0, 255, 50, 50, 0, 0};
    for (int i = 0; i < 8; ++i) s->params.sliderValue[i] = sliders[i];
    for (int i = 0; i < 256; ++i) s->cells[i] = i + 1;
    s->rndIndexA = 17;
    host.record()->part = 0;
    prepareFrame(host.record(), s, &s->params);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->ctl[i], sliders[i]);
    for (int n = 0; n < 256; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(s->mapTable[0][n], n);        // sliders 0 and 1: identity
        ASSERT_EQ(s->mapTable[1][n], 255 - n);  // sliders 2 and 3: inverse
        ASSERT_EQ(s->mapTable[2][n], n < 50 ? 0 : 255);
        ASSERT_EQ(s->mapTable[3][n], 255);  // both ends 0
        ASSERT_EQ(s->cells[n], 0);
    }
    EXPECT_EQ(s->rndIndexA, 0);
    EXPECT_EQ(s->rndIndexB, 31);
    EXPECT_EQ(s->rndTable[1], 2089042821);  // seeded from frame 0
}

TEST_F(Render, OnlyPreviewsFetchTheFrame) {
    TestHost host(2, 2);
    setUp(host, {"0", "0", "0", "0"});
    host.record()->frameCallback = recordingCallback;
    host.record()->privateData = 4711;
    host.state()->frame = 9;
    host.record()->part = 3;
    xFilter(0, host.video);  // execute: the source map already holds the frame
    EXPECT_TRUE(callbackCalls.empty());
    EXPECT_EQ(host.state()->frame, 3);

    host.record()->part = 5;  // the preview scrubbed to another frame
    preview(host);
    ASSERT_EQ(callbackCalls.size(), 1u);
    EXPECT_EQ(callbackCalls[0].frame, 5);
    EXPECT_EQ(callbackCalls[0].source, host.source);
    EXPECT_EQ(callbackCalls[0].map, host.sourceMap());
    EXPECT_EQ(callbackCalls[0].privateData, 4711);
    EXPECT_EQ(host.state()->frame, 5);
    preview(host);  // the same frame again
    EXPECT_EQ(callbackCalls.size(), 1u);
}

TEST_F(Render, OnlyWhatTheDestinationCoversIsWritten) {
    TestHost host(6, 5);
    setUp(host, {"put(get(0) + 1, 0)", "9", "9", "9"});
    host.destinationMap()->bounds = {0, 0, 4, 3};
    EXPECT_TRUE(preview(host));
    for (int row = 0; row < 5; ++row) {
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << "column " << x << " row " << row);
            if (x < 4 && row < 3) {
                // Pixels outside are still evaluated: the count runs on over them.
                EXPECT_EQ(dst(host, x, row)[0], row * 6 + x + 1);
            } else {
                EXPECT_TRUE(untouched(host, x, row));
            }
        }
    }
    EXPECT_EQ(host.state()->cells[0], 30);
}

TEST_F(Render, MapsThatCannotBeWalkedAreNotTouched) {
    TestHost host(4, 3);
    setUp(host, {"9", "9", "9", "9"});
    uint8_t* pixels = host.destinationMap()->pixels;
    host.destinationMap()->pixels = nullptr;
    EXPECT_TRUE(preview(host));
    host.destinationMap()->pixels = pixels;
    host.destinationMap()->rowBytes = 8;  // rows shorter than the map is wide
    EXPECT_TRUE(preview(host));
    host.destinationMap()->rowBytes = 16;
    host.sourceMap()->pixels = nullptr;
    EXPECT_TRUE(preview(host));
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(untouched(host, x, row));
    }
}

TEST_F(Render, BoundsNotStartingAtZero) {
    TestHost host(4, 3);
    setUp(host, {"x", "y", "c", "xmin + ymin"});
    host.sourceMap()->bounds = {10, 20, 14, 23};
    EXPECT_TRUE(preview(host));
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "pixel " << k << " row " << row);
            const uint8_t* out = dst(host, k, row);
            EXPECT_EQ(out[0], 10 + k);
            EXPECT_EQ(out[1], 2 - row);  // y counts from the last row
            EXPECT_EQ(out[2], src(host, k, row)[2]);
            EXPECT_EQ(out[3], 30);
        }
    }
}

TEST_F(Render, ADamagedProgramRendersZero) {
    TestHost host(2, 2);
    setUp(host, {"50", "60", "70", "80"});
    FilterState* s = host.state();
    // Green's epilog (behind prolog and literal) becomes a byte that no operation has; red's
    // literal becomes an addition that pops below the start.
    s->program[1].code[16] = 0xFF;
    s->program[2].code[10] = static_cast<uint8_t>(Op::OpAdd);
    xFilter(0, host.video);
    const uint8_t expected[4] = {50, 0, 0, 80};
    for (int z = 0; z < 4; ++z) EXPECT_EQ(dst(host, 1, 1)[z], expected[z]);
}

}  // namespace
