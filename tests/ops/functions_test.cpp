// The built-in functions as formulas, the mapping tables and the cells.
#include "ops/functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/machine_fixture.h"

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

class Functions : public MachineTest {
  protected:
    Functions() {
        const int32_t sliders[8] = {10, 0, 33, 77, 128, 60, 200, 255};
        for (int i = 0; i < 8; ++i) state->ctl[i] = sliders[i];
    }
    void check(std::initializer_list<FormulaCase> cases) {
        for (const FormulaCase& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(eval(c.text), c.expected);
        }
    }
};

TEST_F(Functions, ClampsAndDistances) {
    check({
        {"min(-2, 7)", -2},
        {"min(7, -2)", -2},
        {"max(7, -2)", 7},
        {"max(-2, 7)", 7},
        {"abs(-5)", 5},
        {"abs(5)", 5},
        {"abs(-2147483648)", kMin},
        {"add(100, 100, 255)", 200},
        {"add(100, 200, 255)", 255},
        {"add(2147483647, 1, 0)", kMin},  // the sum wraps before it is compared
        {"sub(10, 20, 5)", 5},
        {"sub(-5, -6, -20)", 1},
        {"sub(30, 20, 5)", 10},
        {"dif(3, 5)", 2},
        {"dif(5, 3)", 2},
        {"dif(2147483647, -1)", kMin},
    });
}

TEST_F(Functions, SlidersAndMaps) {
    // Map 0 from sliders 0 (fullEnd 10) and 1 (zeroEnd 0); map 3 falling from 255 to 200.
    for (int k = 0; k < 4; ++k) {
        buildMapTable(static_cast<uint16_t>(state->ctl[2 * k + 1]),
                      static_cast<uint16_t>(state->ctl[2 * k]), state->mapTable[k]);
    }
    check({
        {"ctl(0)", 10},
        {"ctl(7)", 255},
        {"ctl(8)", 0},
        {"ctl(-1)", 0},
        {"ctl(100)", 0},
        {"val(7, 10, 20)", 20},
        {"val(0, 0, 255)", 10},
        {"val(5, -100, 100)", -53},
        {"val(8, 33, 44)", 33},
        {"val(-1, 33, 44)", 33},
        {"val(1, 33, 44)", 33},
        {"val(7, 0, 16777215)", 16711680},  // P read unsigned
        // A descending range mirrors the ascending one: slider 0 gives a, slider 255 gives b.
        {"val(1, 20, 10)", 20},
        {"val(7, 20, 10)", 10},
        {"val(0, 255, 0)", 245},
        {"val(4, 100, -100)", 0},
        {"map(4, 10)", 0},
        {"map(-1, 10)", 0},
        {"map(0, 5)", 116},
        {"map(0, 10)", 255},
        {"map(0, 0)", 0},
        // n is clamped, so the result is always a table entry.
        {"map(0, 261)", 255},
        {"map(0, -1)", 0},
        {"map(3, -100)", 255},
        {"map(3, 1000)", 0},
    });
}

TEST_F(Functions, ScaleMixAndRoot) {
    check({
        {"scl(128, 0, 255, 0, 100)", 50},
        {"scl(255, 0, 255, 0, 100)", 100},
        {"scl(-7, 0, 255, 0, 100)", -2},
        {"scl(50, 100, 0, 0, 255)", 129},
        {"scl(300, 0, 255, 255, 0)", -42},
        {"scl(2000000, 0, 1000, 0, 2000000)", -298961302},  // 64-bit product, low 32 bits kept
        // An empty input range divides by 0: the quotient is 0 and the result is ol.
        {"scl(5, 3, 2, 7, 9)", 7},
        {"scl(-2147483648, 0, -2, 0, 0)", kMin},
        {"mix(0, 255, 128, 255)", 128},
        {"mix(200, 100, 3, 4)", 125},
        {"mix(-7, 9, 1, 3)", -1},
        {"mix(10, 20, 50, 0)", 0},
        {"mix(10, 20, 0, 7)", 10},
        {"mix(10, 20, 7, 7)", 20},
        {"mix(-2147483648, 0, 0, -1)", kMin},
        {"sqr(0)", 0},
        {"sqr(1)", 1},
        {"sqr(2)", 1},
        {"sqr(3)", 1},
        {"sqr(4)", 2},
        {"sqr(15)", 3},
        {"sqr(16)", 4},
        {"sqrt(16)", 4},
        {"sqr(1000000)", 1000},
        {"sqr(2147483647)", 46340},
        {"sqr(-5)", -5},
        {"sqr(-2147483648)", kMin},
    });
}

TEST(FunctionsDirect, SquareRootIsTheFloorOfTheRoot) {
    // Around perfect squares across the whole range (46340 squared is the largest below 2^31).
    for (int64_t r = 2; r <= 46340; r += (r < 100 ? 1 : 97)) {
        const int32_t sq = static_cast<int32_t>(r * r);
        ASSERT_EQ(fnSqr(sq), r);
        ASSERT_EQ(fnSqr(sq - 1), r - 1);
        ASSERT_EQ(fnSqr(sq + 1), r);
    }
    EXPECT_EQ(fnSqr(kMax - 1), 46340);
}

// The iteration that defines the root: y = x / 2, then while y > q: q = x / y, y = (y + q) / 2.
int32_t newtonRoot(int32_t x) {
    if (x <= 1) return x;
    const uint32_t v = static_cast<uint32_t>(x);
    uint32_t y = v / 2;
    uint32_t q = 2;
    while (y > q) {
        q = v / y;
        y = (y + q) / 2;
    }
    return static_cast<int32_t>(y);
}

// Both are step functions that rise by one at each perfect square and nowhere else, so agreeing
// on both sides of every square proves them equal for every input. TINCTOR_EXHAUSTIVE=1 also
// compares all 2^31 non-negative inputs one by one (a long run).
TEST(FunctionsDirect, SquareRootGivesTheIterationsResultForEveryInput) {
    for (int64_t r = 1; r <= 46341; ++r) {
        for (int64_t x : {r * r - 1, r * r, r * r + 1}) {
            if (x > kMax) continue;
            ASSERT_EQ(fnSqr(static_cast<int32_t>(x)), newtonRoot(static_cast<int32_t>(x))) << x;
        }
    }
    for (int32_t x : {kMin, -1, 0, 1, 2, kMax - 1, kMax}) EXPECT_EQ(fnSqr(x), newtonRoot(x)) << x;
    const char* exhaustive = std::getenv("TINCTOR_EXHAUSTIVE");
    if (exhaustive == nullptr || std::strcmp(exhaustive, "1") != 0) return;
    for (int64_t x = 0; x <= kMax; ++x) {
        const int32_t v = static_cast<int32_t>(x);
        if (fnSqr(v) != newtonRoot(v)) FAIL() << x;
    }
}

TEST_F(Functions, Cells) {
    EXPECT_EQ(eval("put(77, 5)"), 77);
    EXPECT_EQ(eval("get(5)"), 77);
    EXPECT_EQ(eval("put(88, 256)"), 88);
    EXPECT_EQ(eval("put(99, -1)"), 99);
    EXPECT_EQ(eval("get(256)"), 0);
    EXPECT_EQ(eval("get(-1)"), 0);
    EXPECT_EQ(eval("put(-3, 255), get(255)"), -3);
    for (int i = 0; i < 256; ++i) {
        const int32_t expected = i == 5 ? 77 : i == 255 ? -3 : 0;
        ASSERT_EQ(state->cells[i], expected) << "cell " << i;
    }
    // A counter: every evaluation adds one.
    const ChannelProgram counter = compileFormula("put(get(0) + 1, 0)");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(callProgram(&counter, state.get()), n);
    clearCells(*state);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(state->cells[i], 0);
}

struct MapCase {
    const char* text;
    uint16_t zeroEnd;
    uint16_t fullEnd;
    int (*entry)(int n);
};

TEST(MapTables, BuiltFromSliderPairs) {
    const MapCase cases[] = {
        {"identity", 0, 255, [](int n) { return n; }},
        {"inverse", 255, 0, [](int n) { return 255 - n; }},
        {"both 0", 0, 0, [](int) { return 255; }},
        {"both 255", 255, 255, [](int n) { return n == 255 ? 255 : 0; }},
        {"both 50", 50, 50, [](int n) { return n < 50 ? 0 : 255; }},
        {"rising 100 to 102", 100, 102, [](int n) { return n <= 100   ? 0
                                                           : n == 101 ? 85
                                                                      : 255; }},
        {"falling 102 to 100", 102, 100, [](int n) { return n <= 100   ? 255
                                                            : n == 101 ? 170
                                                                       : 0; }},
        // Ends beyond 255 only come from a damaged slider value; the table stays in bounds.
        {"ends beyond the table", 1000, 2000, [](int) { return 0; }},
        {"fullEnd beyond the table", 0, 511, [](int n) { return n * 256 / 512; }},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t table[256];
        buildMapTable(c.zeroEnd, c.fullEnd, table);
        for (int n = 0; n < 256; ++n) ASSERT_EQ(table[n], c.entry(n)) << "entry " << n;
    }
    uint8_t table[256];
    buildMapTable(10, 200, table);
    EXPECT_EQ(table[11], 1);
    EXPECT_EQ(table[12], 2);
    EXPECT_EQ(table[13], 4);
}

}  // namespace
