// The polar and sampling rows through compiled formulas: a frame rendered by the execute path
// gives, in every pixel and channel, what the operation gives when called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "engine/entry.h"
#include "ops/polar.h"
#include "ops/sampling.h"
#include "ops/trig_tables.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"

namespace {

// Renders a formula through xFilter and compares every destination byte with the same operation
// called directly on the state. Each test hands expectRendered a formula and a lambda; the helper
// fills the source, creates the state, sets the formula in all four channels and executes, then
// walks the frame again for the direct calls. One state serves both passes, so those calls come
// after the rendering.
constexpr int kWidth = 16;
constexpr int kHeight = 12;

// Renders `formula` in all four channels of a 16 x 12 frame whose pixels tell their column and
// row, and checks each destination byte against `direct` at that pixel, clamped as the engine
// clamps.
template <typename Direct>
void expectRendered(const char* formula, Direct direct) {
    SCOPED_TRACE(formula);
    TestHost host(kWidth, kHeight);
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            uint8_t* pixel = &host.srcPixels[static_cast<size_t>((row * kWidth + column) * 4)];
            pixel[0] = static_cast<uint8_t>(column);
            pixel[1] = static_cast<uint8_t>(row);
            // At most 15 * 16 + 11 = 251, so nothing wraps, and with fewer than 16 rows no two
            // pixels share a value.
            pixel[2] = static_cast<uint8_t>(column * 16 + row);
            pixel[3] = static_cast<uint8_t>(200 - column - row);
        }
    }
    ASSERT_EQ(xFilter(kSelectorCreateState, host.video), kResultUnknownSelector);
    FilterState& s = *host.state();
    loadTrigTables(&s);
    for (int z = 0; z < 4; ++z) setFormula(s.params, z, formula);
    ASSERT_EQ(xFilter(kSelectorExecute, host.video), kResultOk);
    // Checked before the pixels, so that a channel marked as failed is reported as that and not as
    // a wrong byte.
    for (int z = 0; z < 4; ++z) ASSERT_EQ(int32_t{s.status.failed[z]}, 0);

    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            s.column = column;
            s.row = row;
            s.srcPixel = &host.srcPixels[static_cast<size_t>((row * kWidth + column) * 4)];
            for (int z = 0; z < 4; ++z) {
                SCOPED_TRACE(testing::Message()
                             << "column " << column << ", row " << row << ", channel " << z);
                s.channel = z;
                const int32_t value = direct(s);
                const int32_t clamped = value < 0 ? 0 : value > 255 ? 255 : value;
                ASSERT_EQ(host.dstPixels[static_cast<size_t>((row * kWidth + column) * 4 + z)],
                          clamped);
            }
        }
    }
}

TEST(Formulas, PolarVariables) {
    expectRendered("(d + 512) / 5", [](const FilterState& s) { return (varPolarD(s) + 512) / 5; });
    expectRendered("m * 10", [](const FilterState& s) { return varPolarM(s) * 10; });
    expectRendered("M + mmax", [](const FilterState&) { return 40; });
    // The second clause excuses the pixels left of the centre on the middle row, where the two
    // angles need not agree.
    expectRendered("c2d(x - X/2, y - Y/2) == d || (y == Y/2 && x < X/2)",
                   [](const FilterState&) { return 1; });
}

TEST(Formulas, SourceRows) {
    expectRendered("src(x, y, p) == c", [](const FilterState&) { return 1; });
    // y counts up from the bottom, 11 - row, so y + 1 is 12 - row. On row 0 that is 12 and in
    // column 0 x - 1 is -1: both are clamped to the frame's edge.
    expectRendered("src1(x - 1, y + 1, 2)",
                   [](const FilterState& s) { return fnSrc(s, s.column - 1, 12 - s.row, 2); });
    expectRendered("rad1(d + 128, m, p) + rad(-d, 3, p)", [](const FilterState& s) {
        return fnRad(s, varPolarD(s) + 128, varPolarM(s), s.channel, true) +
               fnRad(s, -varPolarD(s), 3, s.channel, false);
    });
    // The divisor is the sum of the nine weights, so cnv gives a weighted average.
    expectRendered("cnv(1, 2, 3, 4, 5, 6, 7, 8, 9, 45) + i - u + v", [](const FilterState& s) {
        const int32_t m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        return fnCnv(s, m, 45) + varLuma(s) - varChromaU(s) + varChromaV(s);
    });
    expectRendered("cnv1(0, 0, 0, 0, 1, 0, 0, 0, 0, 1) - c + 100", [](const FilterState& s) {
        // On the border the window moves inward and its centre is a neighbour: in column 0,
        // channel 0 reads 1 where c is 0, giving 101. Elsewhere the centre is c itself, leaving
        // 100.
        const bool border =
            s.column == 0 || s.column == kWidth - 1 || s.row == 0 || s.row == kHeight - 1;
        return border ? 100 + fnCnv(s, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1) - varSourceC(s) : 100;
    });
}

}  // namespace
