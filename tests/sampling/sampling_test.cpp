// Reading the source frame: pixel channels, luma and colour differences, src, rad and cnv. The
// frames are sized exactly to their bounds (rows padded, the last row not), so that under
// AddressSanitizer any read outside the map fails the test.
#include "ops/sampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/filter_state.h"
#include "ops/trig_tables.h"

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
constexpr int kRowPadding = 8;

// A source map whose every pixel tells where it lies: blue is its column, green its row, red and
// alpha a number of the pixel in the map, so that a read shows which pixel and channel it hit.
class SourceFrame {
  public:
    SourceFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left_(left), top_(top), width_(right - left), height_(bottom - top) {
        rowBytes_ = width_ * 4 + kRowPadding;
        pixels_.assign(static_cast<size_t>((height_ - 1) * rowBytes_ + width_ * 4), 0xEE);
        for (int32_t r = top; r < bottom; ++r) {
            for (int32_t c = left; c < right; ++c) {
                for (int z = 0; z < 4; ++z) pixels_[offset(c, r) + z] = expected(c, r, z);
            }
        }
        loadTrigTables(state_.get());
        FilterState& s = *state_;
        s.left = left;
        s.top = top;
        s.right = right;
        s.bottom = bottom;
        s.srcBase = pixels_.data();
        s.srcRowBytes = rowBytes_;
        place(left, top);
    }

    // The byte the map holds at column, row (the state's coordinates), channel z.
    uint8_t expected(int32_t column, int32_t row, int z) const {
        const int32_t number = (column - left_) + 16 * (row - top_);
        switch (z) {
            case 0:
                return static_cast<uint8_t>(column);
            case 1:
                return static_cast<uint8_t>(row);
            case 2:
                return static_cast<uint8_t>(number);
            default:
                return static_cast<uint8_t>(255 - number);
        }
    }

    // Makes column, row the current pixel, as the rendering does.
    FilterState& place(int32_t column, int32_t row) {
        FilterState& s = *state_;
        s.column = column;
        s.row = row;
        s.srcPixel = pixels_.data() + offset(column, row);
        return s;
    }
    FilterState& state() { return *state_; }

    void setPixel(int32_t column, int32_t row, uint8_t b, uint8_t g, uint8_t r) {
        pixels_[offset(column, row) + 0] = b;
        pixels_[offset(column, row) + 1] = g;
        pixels_[offset(column, row) + 2] = r;
    }

  private:
    size_t offset(int32_t column, int32_t row) const {
        return static_cast<size_t>((row - top_) * rowBytes_ + (column - left_) * 4);
    }

    int32_t left_, top_, width_, height_, rowBytes_;
    std::vector<uint8_t> pixels_;
    std::unique_ptr<FilterState> state_ = std::make_unique<FilterState>();
};

struct Where {
    int32_t column, row;
};

TEST(Sampling, LumaAndColourDifferences) {
    struct Case {
        const char* text;
        uint8_t b, g, r;
        int32_t i, u, v;
    };
    const Case cases[] = {
        {"white", 255, 255, 255, 254, 0, 0},   {"black", 0, 0, 0, 0, 0, 0},
        {"grey", 128, 128, 128, 127, 0, 0},    {"red", 0, 0, 255, 75, -19, 77},
        {"green", 0, 255, 0, 149, -37, -65},   {"blue", 255, 0, 0, 28, 55, -13},
        {"yellow", 0, 255, 255, 225, -56, 12}, {"cyan", 255, 255, 0, 178, 18, -78},
        {"u rounds down", 1, 0, 0, 0, 0, -1},
    };
    SourceFrame frame(0, 0, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame.setPixel(0, 0, c.b, c.g, c.r);
        const FilterState& s = frame.place(0, 0);
        EXPECT_EQ(varLuma(s), c.i);
        EXPECT_EQ(varChromaU(s), c.u);
        EXPECT_EQ(varChromaV(s), c.v);
    }
}

// b, g, r, a and c read the current pixel; src at the pixel's own x and y is c.
TEST(Sampling, ChannelsOfTheCurrentPixel) {
    SourceFrame frame(0, 0, 16, 12);
    for (int32_t row = 0; row < 12; ++row) {
        for (int32_t column = 0; column < 16; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            FilterState& s = frame.place(column, row);
            for (int z = 0; z < 4; ++z) {
                s.channel = z;
                EXPECT_EQ(varSourceByte(s, z), frame.expected(column, row, z));
                EXPECT_EQ(varSourceC(s), frame.expected(column, row, z));
                EXPECT_EQ(fnSrc(s, column, 11 - row, z), varSourceC(s));
            }
        }
    }
}

TEST(Sampling, SrcTakesTheNearestEdgePixel) {
    struct Case {
        int32_t x, y, z;
        Where read;
    };
    const Case cases[] = {
        {-5, 4, 1, {0, 7}},       {30, 4, 0, {15, 7}},      {3, -2, 1, {3, 11}},
        {3, 40, 1, {3, 0}},       {0, 0, 2, {0, 11}},       {15, 11, 3, {15, 0}},
        {kMin, kMin, 0, {0, 11}}, {kMax, kMax, 2, {15, 0}}, {kMin, kMax, 1, {0, 0}},
    };
    SourceFrame frame(0, 0, 16, 12);
    const FilterState& s = frame.place(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "src(" << c.x << ", " << c.y << ", " << c.z << ")");
        EXPECT_EQ(fnSrc(s, c.x, c.y, c.z), frame.expected(c.read.column, c.read.row, c.z));
    }
}

struct RadCase {
    int32_t dir, dist;
    bool rad1;
    Where read;
};

void expectRadReads(SourceFrame& frame, const RadCase* begin, const RadCase* end) {
    const FilterState& s = frame.place(1, 1);
    for (const RadCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message()
                     << (c->rad1 ? "rad1(" : "rad(") << c->dir << ", " << c->dist << ")");
        for (int z = 0; z < 4; ++z) {
            EXPECT_EQ(fnRad(s, c->dir, c->dist, z, c->rad1),
                      frame.expected(c->read.column, c->read.row, z));
        }
    }
}

// rad1 turns around the centre of d; rad around a point two rows lower on even heights.
TEST(Sampling, RadSamplesAroundTheCentre) {
    const RadCase even[] = {
        {0, 0, true, {8, 5}},
        {0, 0, false, {8, 7}},
        {256, 3, true, {8, 2}},
        {128, 5, true, {12, 1}},
        {512, 100, true, {0, 5}},
        {256, 3, false, {8, 4}},
        {-256, 2, true, {8, 7}},
        {384, 1000000, true, {0, 0}},
        {-128, 1000000, false, {15, 11}},
        {1024 + 128, 5, true, {12, 1}},
    };
    SourceFrame frame(0, 0, 16, 12);
    expectRadReads(frame, std::begin(even), std::end(even));

    const RadCase odd[] = {{0, 0, true, {7, 5}}, {0, 0, false, {7, 5}}, {256, 2, false, {7, 3}}};
    SourceFrame oddFrame(0, 0, 15, 11);
    expectRadReads(oddFrame, std::begin(odd), std::end(odd));
}

// The channel argument is clamped to 0..3: on the map's last pixel a read of byte 4 would leave
// the map.
TEST(Sampling, ChannelArgumentIsClamped) {
    SourceFrame frame(0, 0, 16, 12);
    const FilterState& s = frame.place(0, 0);
    struct Case {
        int32_t z, clamped;
    };
    for (const Case& c : {Case{-1, 0}, Case{kMin, 0}, Case{4, 3}, Case{7, 3}, Case{kMax, 3}}) {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(fnSrc(s, 15, 0, c.z), frame.expected(15, 11, c.clamped));
        EXPECT_EQ(fnSrc(s, 0, 11, c.z), frame.expected(0, 0, c.clamped));
        EXPECT_EQ(fnRad(s, -128, 1000000, c.z, false), frame.expected(15, 11, c.clamped));
        EXPECT_EQ(fnRad(s, 384, 1000000, c.z, true), frame.expected(0, 0, c.clamped));
    }
}

// Whatever the arguments, src and rad read a pixel of the map.
TEST(Sampling, ExtremeArgumentsStayInTheMap) {
    SourceFrame frame(0, 0, 16, 12);
    const FilterState& s = frame.place(15, 11);
    const int32_t values[] = {kMin, kMin + 1, -1025, -1, 0, 1, 255, 1023, kMax - 1, kMax};
    for (const int32_t a : values) {
        for (const int32_t b : values) {
            SCOPED_TRACE(testing::Message() << a << ", " << b);
            const int32_t column = a < 0 ? 0 : a > 15 ? 15 : a;
            const int32_t row = 11 - (b < 0 ? 0 : b > 11 ? 11 : b);
            EXPECT_EQ(fnSrc(s, a, b, 3), frame.expected(column, row, 3));
            for (const bool rad1 : {false, true}) {
                const int32_t value = fnRad(s, a, b, 0, rad1);  // blue is the column read
                EXPECT_GE(value, 0);
                EXPECT_LE(value, 15);
            }
        }
    }
}

// The first column and row of the window: moved inward at the frame's edges.
int32_t windowStart(int32_t pos, int32_t first, int32_t last) {
    return pos == first ? first : pos == last ? last - 2 : pos - 1;
}

int32_t clampInto(int32_t v, int32_t first, int32_t last) {
    return v < first ? first : v > last ? last : v;
}

// Each coefficient alone shows which pixel of the window it weights, at every pixel and channel.
void expectWindow(SourceFrame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for (int32_t row = top; row < bottom; ++row) {
        for (int32_t column = left; column < right; ++column) {
            FilterState& s = frame.place(column, row);
            for (int k = 0; k < 9; ++k) {
                SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row
                                                << ", coefficient m" << k / 3 + 1 << k % 3 + 1);
                int32_t m[9] = {};
                m[k] = 1;
                const int32_t c =
                    clampInto(windowStart(column, left, right - 1) + k % 3, left, right - 1);
                const int32_t r =
                    clampInto(windowStart(row, top, bottom - 1) + k / 3, top, bottom - 1);
                for (int z = 0; z < 4; ++z) {
                    s.channel = z;
                    ASSERT_EQ(fnCnv(s, m, 1), frame.expected(c, r, z));
                }
            }
        }
    }
}

TEST(Sampling, CnvWindowMovesInwardAtTheEdges) {
    SourceFrame frame(0, 0, 16, 12);
    expectWindow(frame, 0, 0, 16, 12);

    // The centre coefficient gives c inside the frame, the inner neighbour on its border.
    const int32_t identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    struct Case {
        Where at, read;
    };
    const Case cases[] = {
        {{5, 5}, {5, 5}},   {{0, 5}, {1, 5}}, {{15, 5}, {14, 5}},   {{5, 0}, {5, 1}},
        {{5, 11}, {5, 10}}, {{0, 0}, {1, 1}}, {{15, 11}, {14, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.at.column << ", row " << c.at.row);
        FilterState& s = frame.place(c.at.column, c.at.row);
        s.channel = 1;
        EXPECT_EQ(fnCnv(s, identity, 1), frame.expected(c.read.column, c.read.row, 1));
    }
}

// Frames under 3 pixels wide or high: the window's positions are clamped into the frame.
TEST(Sampling, CnvOnNarrowFramesRepeatsEdgePixels) {
    struct Size {
        int32_t width, height;
    };
    for (const Size& size : {Size{1, 1}, Size{2, 2}, Size{1, 4}, Size{4, 1}, Size{2, 5}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        SourceFrame frame(0, 0, size.width, size.height);
        expectWindow(frame, 0, 0, size.width, size.height);
    }
    SourceFrame single(0, 0, 1, 1);
    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    single.setPixel(0, 0, 200, 0, 0);
    EXPECT_EQ(fnCnv(single.place(0, 0), box, 0), 9 * 200);
}

TEST(Sampling, CnvSumAndDivisor) {
    SourceFrame frame(0, 0, 16, 12);
    FilterState& s = frame.place(5, 5);
    s.channel = 0;  // blue is the column: the window holds 4, 5, 6 three times, sum 45
    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int32_t negative[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    struct Case {
        const char* text;
        const int32_t (*m)[9];
        int32_t d, expected;
    };
    const Case cases[] = {
        {"average", &box, 9, 5},
        {"no division by 0", &box, 0, 45},
        {"divisor 1", &box, 1, 45},
        {"divisor -1", &box, -1, -45},
        {"rounds toward zero", &box, 4, 11},
        {"negative divisor", &box, -4, -11},
        {"negative sum rounds toward zero", &negative, 2, -22},
        {"negative over negative", &negative, -9, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fnCnv(s, *c.m, c.d), c.expected);
    }
}

// Products and sum wrap in 32 bits; -2147483648 / -1 wraps to itself.
TEST(Sampling, CnvWrapsInThirtyTwoBits) {
    SourceFrame frame(0, 0, 16, 12);
    FilterState& s = frame.place(2, 5);
    s.channel = 0;  // the centre byte is 2
    const int32_t half[9] = {0, 0, 0, 0, 1 << 30, 0, 0, 0, 0};
    EXPECT_EQ(fnCnv(s, half, 1), kMin);
    EXPECT_EQ(fnCnv(s, half, -1), kMin);
    EXPECT_EQ(fnCnv(s, half, 2), -(1 << 30));
    const int32_t large[9] = {kMax, kMax, kMax, 0, 0, 0, 0, 0, 0};  // 1, 2, 3 times 2^31 - 1
    EXPECT_EQ(fnCnv(s, large, 1), static_cast<int32_t>(6u * static_cast<uint32_t>(kMax)));
}

// Bounds that do not start at 0: every address counts from the map's first pixel, src takes x
// and y as the variables count them; the centres of rad come from the width and height alone.
TEST(Sampling, BoundsNotStartingAtZero) {
    SourceFrame frame(10, 20, 26, 32);
    FilterState& s = frame.place(12, 22);
    for (int z = 0; z < 4; ++z) {
        s.channel = z;
        EXPECT_EQ(varSourceC(s), frame.expected(12, 22, z));
    }

    struct SrcCase {
        int32_t x, y;
        Where read;
    };
    const SrcCase srcCases[] = {
        {12, 31, {12, 20}}, {0, 20, {10, 20}},      {99, 0, {25, 31}},
        {17, 5, {17, 26}},  {kMin, kMax, {10, 20}}, {kMax, kMin, {25, 31}},
    };
    // y of the placed pixel is bottom - row - 1 = 9: src(x, y, p) reads the current pixel.
    for (int z = 0; z < 4; ++z) EXPECT_EQ(fnSrc(s, 12, 9, z), frame.expected(12, 22, z));
    for (const SrcCase& c : srcCases) {
        SCOPED_TRACE(testing::Message() << "src(" << c.x << ", " << c.y << ")");
        for (int z = 0; z < 4; ++z) {
            EXPECT_EQ(fnSrc(s, c.x, c.y, z), frame.expected(c.read.column, c.read.row, z));
        }
    }

    const RadCase radCases[] = {
        {0, 0, true, {10, 20}},           {0, 0, false, {10, 20}},
        {0, 10, true, {18, 20}},          {256, -30, false, {10, 31}},
        {-128, 1000000, false, {25, 31}}, {384, 1000000, true, {10, 20}},
    };
    expectRadReads(frame, std::begin(radCases), std::end(radCases));
    expectWindow(frame, 10, 20, 26, 32);
}

}  // namespace
