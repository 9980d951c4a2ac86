// The operators, the plain variables and the stack discipline of the machine, as formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ops/polar.h"
#include "ops/sampling.h"
#include "tests/support/machine_fixture.h"

namespace {

// Evaluates formula texts on the machine and compares each int32 result with a constant or with a
// direct call of the function behind the row. The tests run tables of text and expected value
// through one loop, where SCOPED_TRACE names the failing formula. Formulas read and change the
// fixture's state, so a test that needs a pixel or bounds sets them before it calls eval, and
// cells written by one eval are still there for later checks.
constexpr int32_t kMin = INT32_MIN;

using Operators = MachineTest;

// Pins the integer rules: division by zero gives 0, quotients truncate toward zero, a remainder
// takes the sign of its dividend, and results wrap modulo 2^32. So -7 / 2 is -3 with remainder -1,
// and 65536 * 65536 is 2^32, which wraps to 0.
TEST_F(Operators, Arithmetic) {
    const FormulaCase cases[] = {
        {"7 / 0", 0},
        {"7 % 0", 0},
        {"0 / 0", 0},
        {"-7 / 2", -3},
        {"-7 % 2", -1},
        {"7 % -2", 1},
        {"7 / -2", -3},
        {"2147483647 + 1", kMin},
        {"-2147483647 - 2", 2147483647},
        {"65536 * 65536", 0},
        {"-3 * 5", -15},
        {"-2147483648", kMin},
        // The quotient that does not fit wraps; its remainder is 0.
        {"-2147483648 / -1", kMin},
        {"-2147483648 % -1", 0},
        {"-2147483648 / 1", kMin},
        {"7 / -1", -7},
        {"-(-2147483648)", kMin},
        {"--5", 5},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

// Division and remainder take shortcuts (one test for the divisors 0 and -1, shifts for a
// literal power of two); every pair of edge values must still give the exact quotient, with the
// divisor both as a literal and as a computed value.
TEST_F(Operators, DivisionShortcutsAtEdgeValues) {
    // Both lists are int64_t so that the expected value can be computed without overflow: kMin /
    // -1 is 2147483648 here, which does not exist in 32 bits.
    const int64_t dividends[] = {0,     1,       -1,     2,         -2,
                                 7,     -7,      8,      -8,        1000,
                                 -1000, 65535,   -65536, INT32_MAX, INT32_MAX - 1,
                                 kMin,  kMin + 1};
    // Powers of two stand beside their negatives and beside 3, 6 and 1102, so a shift used for the
    // wrong divisor gives a wrong quotient.
    const int64_t divisors[] = {0, 1,    -1,   2,       -2,         3,         4,    -4,      6,
                                8, 1024, 1102, 1 << 30, -(1 << 30), INT32_MAX, kMin, kMin + 1};
    for (const int64_t l : dividends) {
        for (const int64_t r : divisors) {
            // Going through uint32_t keeps the low 32 bits: 2147483648 becomes kMin, the value
            // expected of kMin / -1.
            const auto wrapped = [](int64_t v) {
                return static_cast<int32_t>(static_cast<uint32_t>(v));
            };
            // The test for 0 must come before the division, which C++ leaves undefined for that
            // divisor.
            const int32_t quotient = r == 0 ? 0 : wrapped(l / r);
            const int32_t remainder = r == 0 ? 0 : wrapped(l % r);
            const std::string a = "(" + std::to_string(l) + ")";
            const std::string b = std::to_string(r);
            // Each row pairs a quotient text with its remainder text. For -7 and 2 the rows start
            // with (-7) / 2 and (-7) / (0 + 2); the added 0 turns the literal into a computed
            // divisor.
            const std::string forms[][2] = {{a + " / " + b, a + " % " + b},
                                            {a + " / (0 + " + b + ")", a + " % (0 + " + b + ")"}};
            for (const auto& form : forms) {
                SCOPED_TRACE(form[0]);
                EXPECT_EQ(eval(form[0].c_str()), quotient);
                EXPECT_EQ(eval(form[1].c_str()), remainder);
            }
        }
    }
}

// Shift counts act modulo 32: 1 << 33 shifts by 1, 1 << -1 by 31, and 256 >> 36 by 4. The right
// shift fills with zeros, so -16 >> 2 is 0xFFFFFFF0 >> 2 = 1073741820. Comparisons are signed, and
// logical operators give exactly 0 or 1.
TEST_F(Operators, BitsShiftsLogicAndComparisons) {
    const FormulaCase cases[] = {
        {"1 << 31", kMin},
        {"1 << 32", 1},
        {"1 << 33", 2},
        {"1 << -1", kMin},
        {"-16 >> 2", 1073741820},
        {"-1 >> 28", 15},
        {"256 >> 36", 16},
        {"6 & 3", 2},
        {"6 | 3", 7},
        {"6 ^ 3", 5},
        {"~0", -1},
        {"~5", -6},
        {"3 && 4", 1},
        {"3 && 0", 0},
        {"0 || -5", 1},
        {"0 || 0", 0},
        {"!7", 0},
        {"!0", 1},
        {"!!-9", 1},
        {"-1 < 0", 1},
        {"0 < -1", 0},
        {"-1 <= -1", 1},
        {"2 <= 1", 0},
        {"-1 > 0", 0},
        {"1 > -1", 1},
        {"2 >= 3", 0},
        {"3 >= 3", 1},
        {"5 == 5", 1},
        {"5 == 6", 0},
        {"5 != 5", 0},
        {"5 != -5", 1},
        {"-2147483648 < 2147483647", 1},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

// The comma evaluates from left to right and yields its last value: put(4, 0) stores 4 in cell 0
// before get(0) reads it, which gives 5.
TEST_F(Operators, SequenceAndConditional) {
    const FormulaCase cases[] = {
        {"1, 2, 3", 3},
        {"put(4, 0), get(0) + 1", 5},
        {"1 ? 10 : 20", 10},
        {"-3 ? 10 : 20", 10},
        {"0 ? 10 : 20", 20},
        {"1 ? 0 ? 5 : 6 : 7", 6},
        {"100 - (0 ? 1 : 2) * 3", 94},
        // The operand pushed last is the right one: deep nesting keeps every left operand.
        {"1 - (2 - (3 - (4 - (5 - 6))))", -3},
        {"min(1 + 2, 3 * 4) + max(5, 6) * 10", 63},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

// Each put sits in the operand that a short-circuiting evaluator would skip. The four results
// match ordinary logic, so only the cells show that those operands ran.
TEST_F(Operators, NothingShortCircuits) {
    EXPECT_EQ(eval("0 ? put(1, 0) : 2"), 2);
    EXPECT_EQ(eval("0 && put(5, 1)"), 0);
    EXPECT_EQ(eval("1 || put(6, 2)"), 1);
    EXPECT_EQ(eval("1 ? 3 : put(7, 3)"), 3);
    // The stores of four separate eval calls are checked together, which works because the cells
    // outlive each call.
    const int32_t stored[4] = {1, 5, 6, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state->cells[i], stored[i]) << "cell " << i;
}

TEST_F(Operators, PlainVariablesReadTheContext) {
    FilterState& s = *state;
    // The two bounds of each axis differ, so a variable that reads the wrong one shows. y is
    // bottom - 1 - row = 30 - 1 - 2 = 27 and ignores top, just as x is the plain column.
    s.left = -3;
    s.right = 40;
    s.top = -5;
    s.bottom = 30;
    s.column = 7;
    s.row = 2;
    s.channel = 2;
    s.channelMin = 1;
    s.channelMax = 4;
    s.frame = 9;
    s.frameMin = 6;
    s.frameMax = 100;
    const FormulaCase cases[] = {
        {"x", 7},    {"xmin", -3},   {"xmax", 40},     {"X", 40},
        {"y", 27},   {"ymin", -5},   {"ymax", 30},     {"Y", 30},
        {"p", 2},    {"pmin", 1},    {"pmax", 4},      {"P", 4},
        {"t", 9},    {"tmin", 6},    {"tmax", 100},    {"total", 100},
        {"T", 100},  {"R", 255},     {"G", 255},       {"B", 255},
        {"C", 255},  {"dmin", -512}, {"D", 512},       {"dmax", 512},
        {"mmin", 0}, {"debug", 0},   {"x + debug", 7}, {"debug * 5 + x", 7},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

TEST_F(Operators, YRunsUpwardFromTheLastRow) {
    at(0, kHeight - 1, 0);
    EXPECT_EQ(eval("y"), 0);
    at(0, 0, 0);
    EXPECT_EQ(eval("y"), kHeight - 1);
}

// The sampled and polar rows are computed by their own functions; here each row must reach
// its function with its arguments in formula order. The arguments are chosen so that a swap
// or a wrong partner changes the result.
TEST_F(Operators, SampledAndPolarRowsDispatchToTheirFunctions) {
    // The pixel must be chosen before the table below is built: its initialisers call the
    // functions at once, and eval must later see the same pixel.
    at(5, 3, 1);
    const FilterState& s = *state;
    // The same nine coefficients, in the same order, as in the cnv and cnv1 texts below.
    const int32_t m[9] = {1, -2, 3, 4, 5, -6, 7, 8, 9};
    const FormulaCase cases[] = {
        {"b", varSourceByte(s, 0)},
        {"g", varSourceByte(s, 1)},
        {"r", varSourceByte(s, 2)},
        {"a", varSourceByte(s, 3)},
        {"b0", varSourceByte(s, 0)},
        {"g1", varSourceByte(s, 1)},
        {"r1", varSourceByte(s, 2)},
        {"a1", varSourceByte(s, 3)},
        {"c", varSourceC(s)},
        {"c1", varSourceC(s)},
        {"i", varLuma(s)},
        {"i1", varLuma(s)},
        {"u", varChromaU(s)},
        {"u1", varChromaU(s)},
        {"v", varChromaV(s)},
        {"v1", varChromaV(s)},
        {"d", varPolarD(s)},
        {"m", varPolarM(s)},
        {"M", varDiagonal(s)},
        {"mmax", varDiagonal(s)},
        {"src(3, 7, 2)", fnSrc(s, 3, 7, 2)},
        {"src1(7, 3, 0)", fnSrc(s, 7, 3, 0)},
        {"rad(100, 4, 2)", fnRad(s, 100, 4, 2, false)},
        {"rad0(4, 100, 1)", fnRad(s, 4, 100, 1, false)},
        {"rad1(100, 4, 2)", fnRad(s, 100, 4, 2, true)},
        {"cnv(1, -2, 3, 4, 5, -6, 7, 8, 9, 3)", fnCnv(s, m, 3)},
        {"cnv1(1, -2, 3, 4, 5, -6, 7, 8, 9, -2)", fnCnv(s, m, -2)},
        {"sin(100)", fnSin(s, 100)},
        {"cos(100)", fnCos(s, 100)},
        {"tan(100)", fnTan(s, 100)},
        {"c2d(3, 4)", fnC2d(s, 3, 4)},
        {"c2m(30, 4)", fnC2m(s, 30, 4)},
        {"r2x(64, 1000)", fnR2x(s, 64, 1000)},
        {"r2y(64, 1000)", fnR2y(s, 64, 1000)},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
    // The distinctions above are real: partners that must differ do differ here.
    EXPECT_NE(fnC2d(s, 3, 4), fnC2d(s, 4, 3));
    // With the trigonometric tables loaded these are 924 and 383, so exchanged r2x and r2y rows
    // could not pass.
    EXPECT_NE(fnR2x(s, 64, 1000), fnR2y(s, 64, 1000));
    // This one rests on the fixture's picture: channel 2 must differ between positions 3, 7 and 7,
    // 3, or swapped coordinates would go unnoticed.
    EXPECT_NE(fnSrc(s, 3, 7, 2), fnSrc(s, 7, 3, 2));
}

}  // namespace
