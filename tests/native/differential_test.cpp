// Translated code against the interpreter, the reference: every row of the operation table with
// edge values, random formulas of the whole vocabulary on random frames, programs at the size
// and stack limits. Results and every byte of the state must agree. TINCTOR_DIFFERENTIAL_ROUNDS
// sets the number of random rounds (a short run by default). Built for x86-64 and, run under
// Wine, for the 32-bit form of the Windows module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/op_table.h"
#include "engine/entry.h"
#include "ops/native/division.h"
#include "ops/native/native_code.h"
#include "ops/random.h"
#include "tests/support/host_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/native_fixture.h"
#include "tests/support/random_formula.h"

namespace {

int rounds(int shortRun) {
    const char* text = std::getenv("TINCTOR_DIFFERENTIAL_ROUNDS");
    return text != nullptr ? std::atoi(text) : shortRun;
}

class Differential : public MachineTest {
  protected:
    Differential() {
        FilterState& s = *state;
        for (int i = 0; i < kEdgeCount; ++i) s.cells[i] = kEdgeValues[i];
        for (int i = 0; i < 8; ++i) s.ctl[i] = 40 * i + 3;
        for (int k = 0; k < 4; ++k)
            buildMapTable(static_cast<uint16_t>(k * 60), 200, s.mapTable[k]);
        s.rndIndexA = 0;
        s.rndIndexB = 31;
        seedRandom(7, s);
        s.frame = 12;
        s.frameMax = 90;
    }

    // One formula through both, from the same state, at the pixel and channel given.
    void expectSame(const std::string& text, int32_t column, int32_t row, int32_t channel) {
        at(column, row, channel);
        const ChannelProgram program = compileFormula(text.c_str());
        expectSameProgram(program, text);
    }

    void expectSameProgram(const ChannelProgram& program, const std::string& text) {
        DecodedProgram decoded;
        ASSERT_TRUE(decodeProgram(program, decoded)) << text;
        auto interpreted = std::make_unique<FilterState>(*state);
        auto translated = std::make_unique<FilterState>(*state);
        const int32_t expected = runProgram(decoded, *interpreted);
        const NativeProgram native = nativeProgramFor(decoded, *translated);
        ASSERT_NE(native.run, nullptr) << text;
        const int32_t actual = native.run(translated.get());
        EXPECT_EQ(actual, expected) << text;
        EXPECT_EQ(std::memcmp(interpreted.get(), translated.get(), sizeof(FilterState)), 0)
            << text << ": the state differs after the run";
    }

    // Pixels that reach every edge of the 16 x 12 frame, by case number.
    void positionFor(int n, int32_t& column, int32_t& row, int32_t& channel) {
        static constexpr int32_t kColumns[] = {0, 15, 5, 8, 1, 14};
        static constexpr int32_t kRows[] = {0, 11, 3, 6, 10, 1};
        column = kColumns[n % 6];
        row = kRows[(n / 6) % 6];
        channel = n % 4;
    }
};

// On x86 the translator is always there: the tests below would skip and hide its absence.
TEST(NativeCode, TranslatorPresentOnX86) {
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(nativeCodeEnabled());
#endif
}

TEST_F(Differential, EveryRowWithEdgeValues) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    std::mt19937 random(16);
    int n = 0;
    const auto check = [&](const std::string& text) {
        int32_t column, row, channel;
        positionFor(n++, column, row, channel);
        expectSame(text, column, row, channel);
    };
    for (const OpEntry& entry : kOpTable) {
        const char* name = entry.name;
        if (name[0] == '\0') break;
        if (isInternal(name) || std::strcmp(name, ",") == 0 || std::strcmp(name, "?") == 0)
            continue;
        SCOPED_TRACE(name);
        const int args = entry.argCount;
        if (args <= 0 && std::isalpha(static_cast<unsigned char>(name[0]))) {
            for (int i = 0; i < 24; ++i) check(std::string(name) + " + get(0)");
            for (int i = 0; i < 24; ++i) check(name);
        } else if (args <= 0 && (std::strcmp(name, "!") == 0 || std::strcmp(name, "~") == 0)) {
            for (int a = 0; a < kEdgeCount; ++a) {
                for (bool literal : {true, false}) check(name + operand(a, literal));
            }
        } else if (args <= 0) {  // a binary operator: every pair of edge values, in all forms
            for (int a = 0; a < kEdgeCount; ++a) {
                for (int b = 0; b < kEdgeCount; ++b) {
                    for (int form = 0; form < 4; ++form) {
                        check(operand(a, form & 1) + " " + name + " " + operand(b, form & 2));
                    }
                }
            }
        } else if (args <= 2) {
            for (int a = 0; a < kEdgeCount; ++a) {
                for (int b = 0; b < (args == 2 ? kEdgeCount : 1); ++b) {
                    for (int form = 0; form < (args == 2 ? 4 : 2); ++form) {
                        std::string text = std::string(name) + "(" + operand(a, form & 1);
                        if (args == 2) text += ", " + operand(b, form & 2);
                        check(text + ")");
                    }
                }
            }
        } else {  // random combinations of edge values, each operand in either form
            for (int i = 0; i < 300; ++i) {
                std::string text = std::string(name) + "(";
                for (int k = 0; k < args; ++k) {
                    if (k > 0) text += ", ";
                    // The channel arguments of src and rad mostly in 0..3, where they mean one.
                    const bool channelArg = k == 2 && (name[0] == 's' || name[0] == 'r');
                    const int index = channelArg && i % 4 != 0
                                          ? static_cast<int>(random() % 3)  // 0, 1, -1 or 2
                                          : static_cast<int>(random() % kEdgeCount);
                    text += operand(index, random() % 2 == 0);
                }
                check(text + ")");
            }
        }
    }
    // Known coefficients whose weighted sum wraps, divided by literals.
    for (const char* d : {"16", "3", "1", "0", "(-1)", "(-16)", "get(4)"}) {
        for (const char* m : {"2147483647, 0, 255, 0, 1, 0, 7, 256, 1000",
                              "1, 2, 1, 2, 4, 2, 1, 2, 1", "0, -1, 0, -1, 5, -1, 0, -1, 0"}) {
            for (int i = 0; i < 36; ++i) {  // at every position: the sum's sign varies
                check(std::string("cnv(") + m + ", " + d + ")");
                check(std::string("cnv(") + m + ", " + d + ") / 4");
            }
        }
    }
    // Negation, the sequence and the conditional.
    for (int a = 0; a < kEdgeCount; ++a) {
        for (int b = 0; b < kEdgeCount; ++b) {
            for (int form = 0; form < 4; ++form) {
                const std::string l = operand(a, form & 1), r = operand(b, form & 2);
                check("-" + l);
                check(l + ", " + r);
                check(l + " ? " + r + " : x");
                check("get(1) ? " + l + " : " + r);
            }
        }
    }
}

// Divisions by every literal near the edges, against a range of dividends in cells.
TEST_F(Differential, DivisionByConstants) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    std::mt19937 random(3);
    std::vector<int32_t> divisors = {
        2,   -2,   3,     -3,    5,     6,       7,          10,      13,          25, 100, 255,
        641, 1024, -1024, 65535, 65536, 1 << 30, -(1 << 30), INT_MAX, INT_MIN + 1, 1,  -1,  0};
    for (int i = 0; i < 40; ++i) divisors.push_back(static_cast<int32_t>(random()));
    for (int32_t d : divisors) {
        FilterState& s = *state;
        for (int i = 0; i < 256; ++i) {
            s.cells[i] = i < kEdgeCount ? kEdgeValues[i] : static_cast<int32_t>(random());
        }
        std::string text = "0";
        const std::string divisor = d == INT_MIN ? "(-2147483647 - 1)" : std::to_string(d);
        for (int i = 0; i < 40; ++i) {
            const std::string cell = "get(" + std::to_string(i) + ")";
            text = "put(" + cell + " / " + divisor + ", " + std::to_string(i + 100) + "), put(" +
                   cell + " % " + divisor + ", " + std::to_string(i + 150) + ")";
            expectSame(text, 3, 3, 0);
        }
        if (d > 1 && d != INT_MAX) {
            for (int32_t n : {INT_MIN, INT_MAX, -d, d - 1, -(d - 1), 0}) {
                EXPECT_EQ(divideByMagic(n, d), n / d) << n << " / " << d;
            }
        }
    }
}

// The longest program the budget admits, and programs that hold the most stack values.
// The longest formula the budget admits: terms are added while it still compiles.
std::string longestFormula(int32_t* length) {
    std::string longest = "x";
    for (int i = 0;; ++i) {
        const std::string next = longest + (i % 2 ? " - y" : " + get(1) * 0 + x");
        ChannelProgram program{};
        int32_t start = 0, end = static_cast<int32_t>(next.size()), capacity = kProgramCapacity;
        if (compileChannel(next.c_str(), &start, &end, program.code, &capacity) != 0) break;
        longest = next;
        *length = capacity;
    }
    return longest;
}

TEST_F(Differential, ProgramsAtTheLimits) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    int32_t length = 0;
    const std::string longest = longestFormula(&length);
    EXPECT_GT(length, kProgramCapacity - 50);
    expectSame(longest, 4, 5, 2);

    ProgramAssembler deepest;
    deepest.op(Op::Prolog).repeat(Op::VarX, kStackCapacity).op(Op::Epilog);
    expectSameProgram(deepest.program, "676 values");

    ProgramAssembler deep;
    deep.op(Op::Prolog).op(Op::VarY).repeat(Op::VarX, 599).repeat(Op::OpComma, 200);
    deep.repeat(Op::OpSub, 5).op(Op::Epilog);
    ASSERT_EQ(deep.at, kProgramCapacity - 1);
    at(7, 2, 1);
    expectSameProgram(deep.program, "600 values and back");
}

// ---- Frames rendered with native code and interpreted.

// One round: a frame of a random shape and bounds, random bytes, sliders and formulas (sometimes
// in single-expression mode), rendered both ways. The mode and the formulas go to `description`.
testing::AssertionResult renderRandomRound(std::mt19937& random, const Vocabulary& vocabulary,
                                           std::string* description) {
    struct Shape {
        int width, height, left, top;
    };
    static constexpr Shape kShapes[] = {
        {1, 1, 0, 0}, {2, 2, 0, 0},  {3, 3, 0, 0},   {1, 7, 0, 0},   {7, 1, 0, 0},
        {5, 4, 3, 2}, {17, 9, 0, 0}, {16, 12, 0, 0}, {33, 5, -4, 7}, {9, 11, 100, -3}};
    const Shape shape = kShapes[random() % (sizeof kShapes / sizeof kShapes[0])];
    TestHost host(shape.width, shape.height);
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    HostPixMap* source = host.sourceMap();
    source->bounds = {shape.left, shape.top, shape.left + shape.width, shape.top + shape.height};
    host.destinationMap()->bounds = source->bounds;
    FilterState* s = preparedState(host);
    ParamBlock& params = s->params;
    const bool single = random() % 4 == 0;
    params.singleExpression = single ? 1 : 0;
    for (int i = 0; i < 8; ++i) params.sliderValue[i] = static_cast<int32_t>(random() % 256);
    *description = single ? " (single expression)" : "";
    for (int c = 0; c < 4; ++c) {
        // A sequence is written only at the top of a formula. Formulas beyond the budget are
        // drawn again: the error program is tested elsewhere.
        std::string text;
        do {
            text = randomFormula(random, vocabulary, 1 + static_cast<int>(random() % 4));
            if (random() % 5 == 0) text = randomFormula(random, vocabulary, 2) + ", " + text;
        } while (text.size() >= kFormulaCapacity || !compiles(text));
        setFormula(params, c, text);
        *description += "\n  " + text;
    }
    compileAll(s, &params);
    host.record()->part = static_cast<int32_t>(random() % 40000);
    prepareFrame(host.record(), s, &params);
    return rendersAsInterpreted(host);
}

TEST(DifferentialRender, RandomFormulasOnRandomFrames) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    const Vocabulary vocabulary;
    std::mt19937 random(1616);
    const int count = rounds(1000);
    const uint64_t translationsBefore = nativeCacheStats().translations;
    for (int round = 0; round < count; ++round) {
        std::string description;
        const testing::AssertionResult same = renderRandomRound(random, vocabulary, &description);
        EXPECT_TRUE(same) << "round " << round << description;
        if (!same) break;
    }
    EXPECT_GT(nativeCacheStats().translations, translationsBefore) << "nothing was translated";
}

// The row code of four programs at the limits: the longest formula, the deepest stack, and a
// program that goes 600 deep and back, rendered both ways.
TEST(DifferentialRender, ProgramsAtTheLimits) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    TestHost host(9, 7);
    for (size_t i = 0; i < host.srcPixels.size(); ++i) {
        host.srcPixels[i] = static_cast<uint8_t>(i * 29 + 1);
    }
    host.sourceMap()->bounds = {2, 3, 11, 10};
    host.destinationMap()->bounds = host.sourceMap()->bounds;
    FilterState* s = preparedState(host);
    int32_t length = 0;
    const std::string longest = longestFormula(&length);
    int32_t start = 0, end = static_cast<int32_t>(longest.size()), capacity = kProgramCapacity;
    ASSERT_EQ(compileChannel(longest.c_str(), &start, &end, s->program[0].code, &capacity), 0);
    ProgramAssembler deepest, deep, added;
    deepest.op(Op::Prolog).repeat(Op::VarX, kStackCapacity).op(Op::Epilog);
    deep.op(Op::Prolog).op(Op::VarY).repeat(Op::VarX, 599).repeat(Op::OpComma, 200);
    deep.repeat(Op::OpSub, 5).op(Op::Epilog);
    added.op(Op::Prolog).repeat(Op::SrcC0, 100).repeat(Op::OpAdd, 99).op(Op::Epilog);
    s->program[1] = deepest.program;
    s->program[2] = deep.program;
    s->program[3] = added.program;
    prepareFrame(host.record(), s, &s->params);
    EXPECT_TRUE(rendersAsInterpreted(host));
    DecodedProgram decoded[4];
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(decodeProgram(s->program[c], decoded[c]));
    EXPECT_NE(nativeRowFor(decoded, false, *s).run, nullptr) << "the frame ran as native code";
}

// Row code that takes shortcuts across channels or pixels, rendered both ways: window sums made
// once per pixel for all channels (the same and different coefficient sets, twice in one
// program, sums that wrap, coefficients known only at run time), and programs that copy or
// invert their own bytes, four pixels at a time (and ones that only look so). Widths from the
// smallest that holds a window, with and without a tail of single pixels, and destinations
// narrower than the source. Loads whose value is dropped, because the computation it feeds is
// read from its home, are left out.
TEST(DifferentialRender, ShortcutsAcrossChannelsAndPixels) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    const std::string blur = "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)";
    const std::string wraps = "cnv(2147483647, 0, 255, 0, 1, 0, 7, 256, 1000, ";
    const std::string box = "cnv(1, 1, 1, 1, 1, 1, 1, 1, 1, ";
    const std::vector<std::array<std::string, 4>> sets = {
        {blur, blur, blur, "a"},
        {wraps + "3)", wraps + "3)", "cnv(0, -1, 0, -1, 5, -1, 0, -1, 0, 1)",
         wraps + "0) + " + blur},
        {box + "9) - " + box + "0) / 9", "cnv(-2147483647 - 1, 3, 3, 3, 3, 3, 3, 3, 9, get(0))",
         box.substr(0, 4) + "x, " + box.substr(7) + "9)", box + "(-1))"},
        {"255 - c", "255 - c", "255 - c", "a"},
        {"c", "g", "R - r", "255 - a"},
        {"c", "c", "c", "255 - r"},
        {"255 - c", "254 - c", "c", "a"},
        {"c", "c + 0", "b", "a"},
        // x, y and bytes loaded and then dropped because the sum they feed is shared, next to
        // the same loads used: in registers and deeper, under `?`, and in the identity x + 0.
        {"src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, 0)",
         "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, 1)",
         "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, 2)", "a"},
        {"x * 3 + r", "x * 3 + r + x", "(x * 3 + r) * x - y", "y + x * 3 + r"},
        {"b + g * 2", "b - (b + g * 2)", "g * 2", "r + (g + (b + (a + (x * 5 + b))))"},
        {"r + (g + (b + (a + (x * 5 + b))))", "x > 2 ? x * 5 + b : y", "x * 5 + b, x", "a"},
        {"x + 0 + r", "x + 0 + r", "x + 0", "(y + 0) * 2 + (y + 0)"},
    };
    const HostRect shapes[] = {{0, 0, 3, 3}, {-2, 1, 3, 6}, {5, 2, 14, 9}, {0, 0, 8, 2}};
    for (const auto& formulas : sets) {
        for (const HostRect& bounds : shapes) {
            for (const int narrower : {0, 1}) {
                SCOPED_TRACE(formulas[0] + " | " + formulas[1] + " | " + formulas[2] + " | " +
                             formulas[3] + " on " + std::to_string(bounds.right - bounds.left) +
                             " x " + std::to_string(bounds.bottom - bounds.top) + " less " +
                             std::to_string(narrower));
                TestHost host(bounds.right - bounds.left, bounds.bottom - bounds.top);
                for (size_t i = 0; i < host.srcPixels.size(); ++i) {
                    host.srcPixels[i] = static_cast<uint8_t>(i * 101 + 7);
                }
                host.sourceMap()->bounds = bounds;
                host.destinationMap()->bounds = {bounds.left, bounds.top, bounds.right - narrower,
                                                 bounds.bottom};
                FilterState* s = preparedState(host);
                for (int c = 0; c < 4; ++c)
                    setFormula(s->params, c, formulas[static_cast<size_t>(c)]);
                compileAll(s, &s->params);
                prepareFrame(host.record(), s, &s->params);
                s->cells[0] = 7;
                EXPECT_TRUE(rendersAsInterpreted(host));
            }
        }
    }
}

// The rows that both forms emit inline (src, m, c2m, cnv with its window sums) in the row code,
// where every pixel takes other edge values: from cells picked by its position (known only at
// run time), or from its coordinates scaled to the edges (shared between the channels). The
// cells hold, per frame, coordinates at and past its edges, the components where the length's
// index step leaves 32 bits (2^21, 2^22), channels outside 0..3, and edge coefficients and
// divisors. Frames with bounds off 0, of the smallest sizes the inline code takes and below.
TEST(DifferentialRender, InlineRowsWithEdgeValuesInEveryPixel) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    const std::string xCell = "get(x & 15)", yCell = "get(16 + (y & 15))";
    const std::string zCell = "get(32 + ((x + y) & 7))", dCell = "get(40 + ((x * 3 + y) & 7))";
    const auto coefficient = [](int k) {
        return "get(48 + ((x + " + std::to_string(k) + " * y + " + std::to_string(k) + ") & 15))";
    };
    std::string mixed = "cnv(";  // known and cell coefficients, a cell divisor
    for (int k = 0; k < 9; ++k)
        mixed += (k % 3 == 1 ? coefficient(k) : std::to_string(k - 4)) + ", ";
    const std::string cells = mixed + "get(40))";
    mixed += dCell + ")";
    std::string allCells = "cnv(";
    for (int k = 0; k < 9; ++k) allCells += coefficient(k) + ", ";
    allCells += dCell + ")";
    const std::string blur = "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, ";
    // A value into a byte, 1..253, that a difference shows in unless it is a multiple of 127
    // (the store would clamp most values to 0 or 255).
    const auto fold = [](const std::string& v) { return "(" + v + ") % 127 + 127"; };
    const std::vector<std::array<std::string, 4>> sets = {
        {"src(" + xCell + ", " + yCell + ", " + zCell + ")", "src(" + xCell + ", y, 1)",
         "src(x, " + yCell + ", " + zCell + ")", "src(" + yCell + ", " + xCell + ", 3)"},
        {"src((x - 2) * 1000000, 3 - y * 700000, c)", "src((x - 2) * 1000000, 3 - y * 700000, 1)",
         "src(X - 1 + (x & 1), Y - (y & 1), p)", "src(x - X, y + Y, p + 1)"},
        {fold("c2m(" + xCell + ", " + yCell + ")"), fold("c2m(" + xCell + ", " + xCell + ")"),
         fold("c2m((x - 3) * 699051, (y - 2) * 1398101)"),
         fold("c2m(x * 1073741824 + y, y * 2097152 + x)")},
        {fold("m"), fold("m * 5 - c2m(x - X / 2, y)"), fold("c2m(" + yCell + ", y - 4194304)"),
         fold("c2m(m, x) + m")},
        {fold(mixed), fold(allCells), fold(cells), fold(blur + dCell + ")")},
        {blur + "16)", fold(blur + "0) + " + blur + "16)"), fold(blur + "(-1))"),
         fold("cnv(" + coefficient(0) + ", 1, 1, 1, 1, 1, 1, 1, 1, 9)")},
    };
    const int32_t lengthEdges[] = {2097151, 2097152, -2097152, 4194303, 4194304, INT_MIN};
    const HostRect shapes[] = {{0, 0, 1, 1},   {0, 0, 3, 3}, {-3, 2, 2, 5},
                               {5, -2, 14, 9}, {0, 0, 7, 2}, {100, 40, 117, 47}};
    for (const auto& formulas : sets) {
        for (const HostRect& b : shapes) {
            SCOPED_TRACE(formulas[0] + " | " + formulas[1] + " | " + formulas[2] + " | " +
                         formulas[3] + " on " + std::to_string(b.left) + ", " +
                         std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
                         std::to_string(b.bottom));
            TestHost host(b.right - b.left, b.bottom - b.top);
            for (size_t i = 0; i < host.srcPixels.size(); ++i) {
                host.srcPixels[i] = static_cast<uint8_t>(i * 89 + 5);
            }
            host.sourceMap()->bounds = b;
            host.destinationMap()->bounds = b;
            FilterState* s = preparedState(host);
            for (int c = 0; c < 4; ++c) setFormula(s->params, c, formulas[static_cast<size_t>(c)]);
            compileAll(s, &s->params);
            for (int c = 0; c < 4; ++c) ASSERT_EQ(s->status.failed[c], 0) << formulas[c];
            prepareFrame(host.record(), s, &s->params);
            const int32_t height = b.bottom - b.top;
            const int32_t xs[16] = {b.left - 1,
                                    b.left,
                                    b.left + 1,
                                    b.right - 2,
                                    b.right - 1,
                                    b.right,
                                    INT_MIN,
                                    INT_MAX,
                                    0,
                                    -1,
                                    lengthEdges[0],
                                    lengthEdges[1],
                                    lengthEdges[2],
                                    lengthEdges[3],
                                    lengthEdges[4],
                                    -65536};
            const int32_t ys[16] = {-1,
                                    0,
                                    1,
                                    height - 2,
                                    height - 1,
                                    height,
                                    INT_MIN,
                                    INT_MAX,
                                    lengthEdges[0],
                                    lengthEdges[1],
                                    -2097153,
                                    lengthEdges[3],
                                    lengthEdges[4],
                                    7,
                                    255,
                                    -7};
            const int32_t zs[8] = {0, 1, 2, 3, -1, 4, INT_MIN, INT_MAX};
            const int32_t ds[8] = {0, 1, -1, 2, 3, 16, INT_MIN, INT_MAX};
            for (int i = 0; i < 16; ++i) {
                s->cells[i] = xs[i];
                s->cells[16 + i] = ys[i];
                s->cells[48 + i] = kEdgeValues[i % kEdgeCount];
            }
            for (int i = 0; i < 8; ++i) {
                s->cells[32 + i] = zs[i];
                s->cells[40 + i] = ds[i];
            }
            EXPECT_TRUE(rendersAsInterpreted(host));
        }
    }
}

}  // namespace
