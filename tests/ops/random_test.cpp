// The per-frame random generator: seeding, raw sequences and the reduction of `rnd`.
#include "ops/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ops/random_stream.h"
#include "tests/support/machine_fixture.h"

namespace {

class Random : public MachineTest {
  protected:
    void seed(int32_t frame) {
        state->rndIndexA = 0;
        state->rndIndexB = 31;
        seedRandom(frame, *state);
    }
};

TEST_F(Random, SeedingFillsTheTable) {
    seed(0);
    EXPECT_EQ(state->rndTable[1], 2089042821);
    EXPECT_EQ(state->rndTable[32], -1754057861);
    EXPECT_EQ(state->rndTable[55], -729734092);
    EXPECT_EQ(state->rndTable[0], 0);  // never touched
}

TEST_F(Random, RawSequencesOfFrames) {
    struct Case {
        int32_t frame;
        std::vector<int32_t> raw;
    };
    const std::vector<int32_t> frame0 = {-451866614, 691697443,  -934758294,  -585615245,
                                         2080534686, -796762769, -1234789256, -2059267749};
    const Case cases[] = {
        {0, frame0},
        {32768, frame0},  // only the low 15 bits of the frame seed
        {1, {506750100, 587078208, 1114219187, 1779191808, 1620080888}},
        {5, {46249660, 168601268, 720194519}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        seed(c.frame);
        for (const int32_t expected : c.raw) EXPECT_EQ(drawRandom(*state), expected);
    }
}

TEST_F(Random, IndexesRunThirtyOneApartAndWrap) {
    seed(3);
    for (int draw = 1; draw <= 200; ++draw) {
        drawRandom(*state);
        ASSERT_EQ(state->rndIndexA, (draw - 1) % 55 + 1);
        ASSERT_EQ(state->rndIndexB, (draw + 30) % 55 + 1);
    }
}

TEST_F(Random, DamagedIndexesStayInTheTable) {
    seed(0);
    for (const int16_t bad : {int16_t{-7}, int16_t{56}, int16_t{1000}, int16_t{-32768}}) {
        SCOPED_TRACE(bad);
        state->rndIndexA = bad;
        state->rndIndexB = bad;
        drawRandom(*state);
        EXPECT_EQ(state->rndIndexA, 1);
        EXPECT_EQ(state->rndIndexB, 1);
    }
}

TEST_F(Random, RndReducesIntoItsRange) {
    const ChannelProgram byte = compileFormula("rnd(0, 255)");
    seed(1);
    for (const int32_t expected : {148, 64, 179, 0, 248}) {
        EXPECT_EQ(callProgram(&byte, state.get()), expected);
    }
    // Frame 0 starts with a negative raw value, -451866614: it lands in the range too.
    seed(0);
    EXPECT_EQ(callProgram(&byte, state.get()), 10);
    seed(0);
    EXPECT_EQ(eval("rnd(100, 355)"), 110);

    // An empty range gives 0 and still draws: the next call gets the second raw value.
    seed(1);
    EXPECT_EQ(eval("rnd(10, 5)"), 0);
    EXPECT_EQ(callProgram(&byte, state.get()), 64);
    EXPECT_EQ(eval("rnd(7, 7)"), 7);
    EXPECT_EQ(eval("rnd(0, 0)"), 0);
    EXPECT_EQ(eval("rnd(-2147483648, 2147483647)"), 0);  // b - a wraps to -1: empty
}

TEST_F(Random, EveryResultLiesInTheRange) {
    struct Range {
        const char* text;
        int32_t low;
        int32_t high;
    };
    // The widest range has 2^31 values, one more than a 32-bit n can hold.
    const Range ranges[] = {
        {"rnd(-3, 3)", -3, 3},
        {"rnd(-1073741824, 1073741823)", -1073741824, 1073741823},
        {"rnd(2147483547, 2147483647)", 2147483547, 2147483647},
        {"rnd(-2147483648, -1)", INT32_MIN, -1},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.text);
        const ChannelProgram program = compileFormula(r.text);
        seed(0);
        bool lowHalf = false;
        bool highHalf = false;
        const int64_t middle = (static_cast<int64_t>(r.low) + r.high) / 2;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = callProgram(&program, state.get());
            ASSERT_GE(v, r.low);
            ASSERT_LE(v, r.high);
            (v <= middle ? lowHalf : highHalf) = true;
        }
        EXPECT_TRUE(lowHalf && highHalf);
    }
}

TEST_F(Random, TwoCallsInOneFormulaDrawTwice) {
    seed(1);
    // 148 and 64 are the first two results of rnd(0, 255) on frame 1.
    EXPECT_EQ(eval("rnd(0, 255) * 1000 + rnd(0, 255)"), 148064);
}

// ---- The stream: the same raw values as drawing one by one, from any place in a frame's
// sequence, and the table and indexes left as drawing leaves them.

TEST_F(Random, StreamGivesTheDrawsInOrder) {
    struct Case {
        int32_t frame;
        uint64_t before;  // drawn one by one before the stream starts
        std::vector<size_t> blocks;
    };
    const Case cases[] = {
        {0, 0, {8}},
        {1, 0, {1, 2, 3, 24, 25, 55, 56, 200}},
        {5, 17, {100, 1, 1000}},
        {32767, 54, {55, 55, 3}},
        {40000, 1000, {4096, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        seed(c.frame);
        for (uint64_t i = 0; i < c.before; ++i) drawRandom(*state);
        RandomStream stream;
        ASSERT_TRUE(stream.startAt(*state));
        auto oneByOne = std::make_unique<FilterState>(*state);
        for (const size_t n : c.blocks) {
            const int32_t* values = stream.next(n, 16);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(values[i], drawRandom(*oneByOne)) << i;
        }
        auto streamed = std::make_unique<FilterState>(*state);
        stream.storeInto(*streamed);
        EXPECT_EQ(std::memcmp(streamed.get(), oneByOne.get(), sizeof(FilterState)), 0)
            << "the table or the indexes differ";
    }
}

// Jumps short and long (the long ones reduce powers of the step), then values again, at several
// places and frames.
TEST_F(Random, StreamSkipsAsDrawingWould) {
    const uint64_t skips[] = {0, 1, 23, 24, 55, 16383, 16384, 16385, 100000, 1 << 20};
    for (const int32_t frame : {0, 9, 31000}) {
        for (const uint64_t n : skips) {
            SCOPED_TRACE(std::to_string(frame) + " skip " + std::to_string(n));
            seed(frame);
            for (int i = 0; i < frame % 60; ++i) drawRandom(*state);
            RandomStream stream;
            ASSERT_TRUE(stream.startAt(*state));
            auto oneByOne = std::make_unique<FilterState>(*state);
            stream.next(5);
            stream.skip(n);
            for (uint64_t i = 0; i < 5 + n; ++i) drawRandom(*oneByOne);
            EXPECT_EQ(stream.taken(), 5 + n);
            auto streamed = std::make_unique<FilterState>(*state);
            stream.storeInto(*streamed);
            EXPECT_EQ(std::memcmp(streamed.get(), oneByOne.get(), sizeof(FilterState)), 0);
            const int32_t* values = stream.next(60);
            for (int i = 0; i < 60; ++i) ASSERT_EQ(values[i], drawRandom(*oneByOne)) << i;
        }
    }
}

// A state whose indexes drawing could not have left: no stream, so the caller draws one by one.
// A stream that took nothing leaves the state untouched (indexes 0 and 31 as seeded).
TEST_F(Random, StreamStartsOnlyWhereDrawingCouldHaveLeftTheState) {
    seed(2);
    RandomStream stream;
    state->rndIndexB = 30;
    EXPECT_FALSE(stream.startAt(*state));
    state->rndIndexA = 54;  // draws entry 55, and 31 entries after it comes entry 31
    state->rndIndexB = 31;
    EXPECT_FALSE(stream.startAt(*state));
    state->rndIndexB = 30;
    EXPECT_TRUE(stream.startAt(*state));
    state->rndIndexA = 700;  // restarts at 1, as drawRandom does
    state->rndIndexB = 31;
    EXPECT_TRUE(stream.startAt(*state));
    seed(2);
    ASSERT_TRUE(stream.startAt(*state));
    auto untouched = std::make_unique<FilterState>(*state);
    stream.storeInto(*untouched);
    EXPECT_EQ(std::memcmp(untouched.get(), state.get(), sizeof(FilterState)), 0);
}

}  // namespace
