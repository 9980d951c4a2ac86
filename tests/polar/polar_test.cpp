// Polar coordinates and integer trigonometry on a filter state with the module's tables loaded.
#include "ops/polar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "base/filter_state.h"
#include "ops/trig_tables.h"

namespace {

// Calls the polar and trigonometric functions directly, without compiling a formula, and compares
// them with fixed integers or with each other. An angle has 1024 units to the turn, and sine and
// cosine are scaled so that 512 means 1. Each fixture test starts on its own state with the tables
// loaded; pixel tests then call frame for the bounds before at, which derives the row from them.
// The last test leaves the tables out on purpose.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// GoogleTest builds a new fixture object for each test, so bounds and pixel set in one test do not
// reach the next.
class Polar : public ::testing::Test {
  protected:
    void SetUp() override { loadTrigTables(state.get()); }

    // Bounds 0, 0, width, height.
    void frame(int32_t width, int32_t height) {
        // With left and top at 0, right and bottom equal the width and height, which lets the
        // tests compute centres from the size alone.
        state->left = 0;
        state->top = 0;
        state->right = width;
        state->bottom = height;
    }
    // The pixel at x, y (y counts upward from the last row in memory).
    const FilterState& at(int32_t x, int32_t y) {
        // Needs the bounds from frame first, because the row is counted back from bottom: in a
        // frame 12 high, y = 0 is row 11. The returned reference is the one shared state, so a
        // later call moves the pixel for earlier references too.
        state->column = x;
        state->row = state->bottom - 1 - y;
        return *state;
    }

    std::unique_ptr<FilterState> state = std::make_unique<FilterState>();
};

// One call of a one-argument function. The text only labels a failure; nothing parses it, so it
// has to be kept in step with fn and x by hand.
struct Unary {
    const char* text;
    int32_t (*fn)(const FilterState&, int32_t);
    int32_t x;
    int32_t expected;
};

// Sine and cosine round down, not toward zero: 512 * sin of one unit is about 3.14, so sin(1) is 3
// but sin(-1) is -4. The tangent uses 1024 for 1, is symmetric in sign, and gives 0 where the
// cosine is 0 (256 and 768). Angles repeat every 1024: 2147483647 is 1023 modulo 1024, the same
// angle as -1.
TEST_F(Polar, SinCosTan) {
    const Unary cases[] = {
        {"sin(0)", fnSin, 0, 0},
        {"cos(0)", fnCos, 0, 512},
        {"sin(256)", fnSin, 256, 512},
        {"cos(256)", fnCos, 256, 0},
        {"cos(512)", fnCos, 512, -512},
        {"sin(-256)", fnSin, -256, -512},
        {"sin(1)", fnSin, 1, 3},
        {"sin(-1)", fnSin, -1, -4},
        {"sin(128)", fnSin, 128, 362},
        {"cos(128)", fnCos, 128, 362},
        {"cos(384)", fnCos, 384, -363},
        {"sin(1024)", fnSin, 1024, 0},
        {"cos(-1024)", fnCos, -1024, 512},
        {"cos(255)", fnCos, 255, 3},
        {"cos(257)", fnCos, 257, -4},
        {"cos(-2147483648)", fnCos, kMin, 512},
        {"sin(-2147483648)", fnSin, kMin, 0},  // x - 256 wraps to 2147483392, 768 mod 1024
        {"sin(2147483647)", fnSin, kMax, -4},
        {"tan(0)", fnTan, 0, 0},
        {"tan(1)", fnTan, 1, 6},
        {"tan(-1)", fnTan, -1, -6},
        {"tan(128)", fnTan, 128, 1024},
        {"tan(384)", fnTan, 384, -1024},
        {"tan(255)", fnTan, 255, 166111},
        {"tan(257)", fnTan, 257, -166111},
        {"tan(256)", fnTan, 256, 0},
        {"tan(768)", fnTan, 768, 0},
        {"tan(-2147483648)", fnTan, kMin, 0},
    };
    for (const Unary& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fn(*state, c.x), c.expected);
    }
}

// For r2x and r2y, a is the angle and b the length; for c2d and c2m they are the horizontal and
// vertical components.
struct Binary {
    const char* text;
    int32_t (*fn)(const FilterState&, int32_t, int32_t);
    int32_t a, b;
    int32_t expected;
};

// These round to nearest, unlike sin and cos: 64 units are 22.5 degrees, and a length of 1000 has
// components 923.9 and 382.7, giving 924 and 383. In the case of 512 and kMin the exact product is
// 2^31, which wraps back to kMin.
TEST_F(Polar, VectorComponents) {
    const Binary cases[] = {
        {"r2x(0, 100)", fnR2x, 0, 100, 100},
        {"r2y(0, 100)", fnR2y, 0, 100, 0},
        {"r2x(128, 100)", fnR2x, 128, 100, 71},
        {"r2y(128, 100)", fnR2y, 128, 100, 71},
        {"r2x(256, 100)", fnR2x, 256, 100, 0},
        {"r2y(256, 100)", fnR2y, 256, 100, 100},
        {"r2x(512, 100)", fnR2x, 512, 100, -100},
        {"r2y(-256, 100)", fnR2y, -256, 100, -100},
        {"r2x(64, 1000)", fnR2x, 64, 1000, 924},
        {"r2y(64, 1000)", fnR2y, 64, 1000, 383},
        {"r2x(0, -1)", fnR2x, 0, -1, -1},
        {"r2x(512, 1)", fnR2x, 512, 1, -1},
        {"r2x(1024 + 128, 100)", fnR2x, 1152, 100, 71},
        // The product is exact; only the result wraps.
        {"r2x(0, 2147483647)", fnR2x, 0, kMax, kMax},
        {"r2x(512, -2147483648)", fnR2x, 512, kMin, kMin},
        {"r2y(-2147483648, 1000)", fnR2y, kMin, 1000, 0},
    };
    for (const Binary& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fn(*state, c.a, c.b), c.expected);
    }
}

// Directions near an axis are mirrored from one eighth of the turn: c2d(4, 3) is 104 and c2d(3, 4)
// is 256 - 104 = 152. Straight left gives 512, while just below it gives -512. Lengths are
// approximate, as c2m(4096, 0) = 4098 shows, so these values must not be replaced by exact square
// roots.
TEST_F(Polar, DirectionAndLengthOfAVector) {
    const Binary cases[] = {
        {"c2d(1, 0)", fnC2d, 1, 0, 0},           {"c2d(0, 1)", fnC2d, 0, 1, 256},
        {"c2d(-1, 0)", fnC2d, -1, 0, 512},       {"c2d(-5, 0)", fnC2d, -5, 0, 512},
        {"c2d(0, -1)", fnC2d, 0, -1, -256},      {"c2d(1, 1)", fnC2d, 1, 1, 128},
        {"c2d(-1, 1)", fnC2d, -1, 1, 384},       {"c2d(-1, -1)", fnC2d, -1, -1, -384},
        {"c2d(1, -1)", fnC2d, 1, -1, -128},      {"c2d(3, 4)", fnC2d, 3, 4, 152},
        {"c2d(4, 3)", fnC2d, 4, 3, 104},         {"c2d(100, 1)", fnC2d, 100, 1, 1},
        {"c2d(1, 100)", fnC2d, 1, 100, 255},     {"c2d(2000, 1)", fnC2d, 2000, 1, 0},
        {"c2d(0, 0)", fnC2d, 0, 0, 0},           {"c2d(-1000, -1)", fnC2d, -1000, -1, -512},
        {"c2m(3, 4)", fnC2m, 3, 4, 5},           {"c2m(-3, 4)", fnC2m, -3, 4, 5},
        {"c2m(5, 5)", fnC2m, 5, 5, 7},           {"c2m(1, 1)", fnC2m, 1, 1, 1},
        {"c2m(100, 100)", fnC2m, 100, 100, 141}, {"c2m(10, 1)", fnC2m, 10, 1, 10},
        {"c2m(0, 0)", fnC2m, 0, 0, 0},           {"c2m(720, 480)", fnC2m, 720, 480, 865},
        {"c2m(1000, 0)", fnC2m, 1000, 0, 1000},  {"c2m(4096, 0)", fnC2m, 4096, 0, 4098},
    };
    for (const Binary& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fn(*state, c.a, c.b), c.expected);
    }
}

// From 2^21 on the index step s * 1024 no longer fits in 31 bits; it is taken in 64 bits, so
// large vectors keep the direction and proportion of small ones.
TEST_F(Polar, LargeComponentsKeepTheirProportions) {
    // 2097152 is 2^21, the first size where the step reaches 2^31. Paired with 2097151 its ratio
    // is just under 1, hence 127 where equal components give 128.
    const Binary cases[] = {
        {"c2d(3000000, 4000000)", fnC2d, 3000000, 4000000, 152},
        {"c2d(-4000000, -3000000)", fnC2d, -4000000, -3000000, -408},
        {"c2d(2097152, 2097151)", fnC2d, 2097152, 2097151, 127},
        {"c2d(-2147483648, 1)", fnC2d, kMin, 1, 512},
        {"c2d(-2147483648, -2147483648)", fnC2d, kMin, kMin, -384},
        {"c2d(2147483647, -2147483648)", fnC2d, kMax, kMin, -129},
        {"c2m(3000000, 4000000)", fnC2m, 3000000, 4000000, 5001953},
        {"c2m(-4000000, 3000000)", fnC2m, -4000000, 3000000, 5001953},
        {"c2d(40000000, -30000000)", fnC2d, 40000000, -30000000, -104},
        {"c2m(30000000, 40000000)", fnC2m, 30000000, 40000000, 50019531},
        // 2^31 * (1 + 27146 / 65536) wraps past 32 bits.
        {"c2m(-2147483648, -2147483648)", fnC2m, kMin, kMin, -1257963520},
    };
    for (const Binary& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fn(*state, c.a, c.b), c.expected);
    }
    // Scaling both components by a million must not turn the vector; both sides are -512 + 104 =
    // -408.
    EXPECT_EQ(fnC2d(*state, -4000000, -3000000), fnC2d(*state, -4, -3));
}

struct PixelCase {
    int32_t x, y;
    int32_t expected;
};

// The centre of a 16 by 12 frame is 8, 6. The centre itself gives 0, and pixels left of it on its
// row give -512, where c2d would give 512. The corner 0, 0 lies at offset -8, -6, which has the
// proportions of -4, -3 and so gives -408.
TEST_F(Polar, DirectionOfThePixelOnAnEvenFrame) {
    frame(16, 12);
    const PixelCase cases[] = {
        {8, 6, 0},    {15, 6, 0},    {0, 6, -512}, {7, 6, -512},  {7, 7, 384},
        {8, 7, 256},  {9, 7, 128},   {7, 5, -384}, {8, 5, -256},  {9, 5, -128},
        {0, 11, 421}, {15, 11, 101}, {0, 0, -408}, {15, 0, -115},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "d at " << c.x << ", " << c.y);
        EXPECT_EQ(varPolarD(at(c.x, c.y)), c.expected);
    }
}

// d is c2d(x - X/2, y - Y/2) everywhere but on the centre row left of the centre.
TEST_F(Polar, DirectionOfThePixelIsTheDirectionFromTheCentre) {
    // The sizes cover even, odd and mixed dimensions, since the halves below truncate: 15 by 11
    // has its centre at 7, 5.
    for (const auto& [width, height] : {std::pair{16, 12}, std::pair{15, 11}, std::pair{5, 2}}) {
        frame(width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height << " at " << x << ", " << y);
                const int32_t h = x - width / 2, v = y - height / 2;
                // The centre row needs its own case because c2d(-1, 0) is 512 while d is -512
                // there. The test h < 0 keeps the centre pixel out of it.
                const int32_t expected = (v == 0 && h < 0) ? -512 : fnC2d(*state, h, v);
                EXPECT_EQ(varPolarD(at(x, y)), expected);
            }
        }
    }
    frame(15, 11);
    EXPECT_EQ(varPolarD(at(7, 5)), 0);
}

// m measures from (ceil(W/2), ceil(H/2) - 2): two rows below the centre of d on even frames.
TEST_F(Polar, DistanceOfThePixel) {
    for (const auto& [width, height] :
         {std::pair{16, 12}, std::pair{15, 11}, std::pair{720, 480}}) {
        frame(width, height);
        // For 16 by 12 this is 8, 4; 15 by 11 also gives 8, 4, because the halves round up here.
        const int32_t cx = (width + 1) / 2, cy = (height + 1) / 2 - 2;
        // Frames larger than 100 are sampled at every seventh row and column, which keeps the 720
        // by 480 case to 103 * 69 pixels.
        for (int32_t y = 0; y<height; y += height> 100 ? 7 : 1) {
            for (int32_t x = 0; x<width; x += width> 100 ? 7 : 1) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height << " at " << x << ", " << y);
                EXPECT_EQ(varPolarM(at(x, y)), fnC2m(*state, x - cx, y - cy));
            }
        }
    }
    frame(16, 12);
    EXPECT_EQ(varPolarM(at(8, 4)), 0);
    // The offset is -8, 7, whose length of about 10.63 is cut to 10.
    EXPECT_EQ(varPolarM(at(0, 11)), 10);
    // The centre of d lies two rows above the origin of m, so the distance there is 2 and not 0.
    EXPECT_EQ(varPolarM(at(8, 6)), 2);
    frame(15, 11);
    EXPECT_EQ(varPolarM(at(8, 4)), 0);
}

TEST_F(Polar, DiagonalOfTheFrame) {
    struct Case {
        int32_t width, height, expected;
    };
    // The diagonal is the c2m length of width and height: 16 and 12 give 20, 15 and 11 give 18.6
    // cut to 18, and 720 and 480 give the same 865 as c2m above.
    for (const Case& c : {Case{16, 12, 20}, Case{15, 11, 18}, Case{720, 480, 865}, Case{1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        frame(c.width, c.height);
        EXPECT_EQ(varDiagonal(at(0, 0)), c.expected);
    }
}

// Before the first setup call the tables are zero: the rows still give values, never a fault.
TEST(PolarWithoutTables, ZeroTablesGiveValues) {
    // Built without the Polar fixture, so loadTrigTables does not run for this state.
    const auto state = std::make_unique<FilterState>();
    const FilterState& s = *state;
    EXPECT_EQ(fnSin(s, 77), 0);
    EXPECT_EQ(fnCos(s, 0), 0);
    // The cosine entry is 0 here, and the tangent answers 0 as it does at 256 with loaded tables.
    EXPECT_EQ(fnTan(s, 128), 0);
    EXPECT_EQ(fnR2x(s, 0, 100), 0);
    // Only the larger component, 4, is left once the table adds nothing to it.
    EXPECT_EQ(fnC2m(s, 3, 4), 4);
    // The vertical component is the larger, so the angle is 256 less a table entry: 256 - 0 here,
    // 256 - 104 = 152 with the tables loaded.
    EXPECT_EQ(fnC2d(s, 3, 4), 256);
}

}  // namespace
