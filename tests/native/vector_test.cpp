// Vector code against the interpreter in every form (8 lanes with AVX2, gathering with its
// instruction and lane by lane, and 4 lanes with SSE4.1): every row with a different edge value
// in each lane, its whole 32-bit result seen through four byte views; divisions by values of
// every size; rnd from the stream on frames whose rows end in a tail or are narrower than a
// step; random formulas on frames of odd shapes and bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/op_table.h"
#include "ops/native/vector_code.h"
#include "tests/support/native_fixture.h"
#include "tests/support/random_formula.h"

namespace {

// A form of vector code: its lanes, and for AVX2 how it gathers (1 vpgatherdd, 0 lane by lane).
struct Form {
    int lanes;
    int gathers;
    const char* name;
};

class Vector : public ::testing::TestWithParam<Form> {
  protected:
    void SetUp() override {
        if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
        setVectorLanes(GetParam().lanes);
        setVectorGathers(GetParam().gathers);
        if (vectorLanes() != GetParam().lanes) GTEST_SKIP() << "the processor has no such form";
    }
    void TearDown() override {
        setVectorLanes(-1);
        setVectorGathers(-1);
    }
};

// A frame whose cells hold the edge values (and random ones after them), whatever its shape.
FilterState* edgeFrame(TestHost& host, const HostRect& bounds, std::mt19937& random) {
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    host.sourceMap()->bounds = bounds;
    host.destinationMap()->bounds = bounds;
    return preparedState(host);
}

// The four formulas, rendered with vector code and interpreted; vector code must have run.
testing::AssertionResult vectorAsInterpreted(TestHost& host, const std::string (&formulas)[4],
                                             bool single, std::mt19937& random) {
    FilterState* s = host.state();
    s->params.singleExpression = single ? 1 : 0;
    for (int c = 0; c < 4; ++c) setFormula(s->params, c, formulas[c]);
    compileAll(s, &s->params);
    prepareFrame(host.record(), s, &s->params);
    for (int i = 0; i < 256; ++i) {
        s->cells[i] = i < kEdgeCount ? kEdgeValues[i] : static_cast<int32_t>(random());
    }
    testing::AssertionResult same = rendersAsInterpreted(host);
    if (!same) return same;
    DecodedProgram programs[4];
    for (int c = single ? 3 : 0; c < 4; ++c) decodeProgram(s->program[c], programs[c]);
    if (vectorRowFor(programs, single, *s).run == nullptr) {
        return testing::AssertionFailure() << "no vector code was made";
    }
    return testing::AssertionSuccess();
}

// The whole result of f as four bytes, low to high.
void byteViews(const std::string& f, std::string (&formulas)[4]) {
    formulas[0] = "(" + f + ") & 255";
    formulas[1] = "((" + f + ") >> 8) & 255";
    formulas[2] = "((" + f + ") >> 16) & 255";
    formulas[3] = "(" + f + ") >> 24";
}

// Lane k of a step takes edge value (x + shift) % 13: with 13 a prime, every lane of every step
// has its own, and over a row of 169 pixels every pair of them meets.
std::string laneValue(int shift) {
    return "get((x + " + std::to_string(shift) + ") % 13)";
}
const std::string kOtherLaneValue = "get(x / 13 % 13)";

TEST_P(Vector, EveryRowWithEdgeValuesInTheLanes) {
    std::mt19937 random(77);
    TestHost host(169, 3);  // rows enough for a window of cnv
    edgeFrame(host, {0, 0, 169, 3}, random);
    int checked = 0;
    const auto check = [&](const std::string& f) {
        std::string formulas[4];
        byteViews(f, formulas);
        EXPECT_TRUE(vectorAsInterpreted(host, formulas, false, random)) << f;
        ++checked;
    };
    for (const OpEntry& entry : kOpTable) {
        const char* name = entry.name;
        if (name[0] == '\0') break;
        if (isInternal(name) || std::strcmp(name, ",") == 0 || std::strcmp(name, "?") == 0 ||
            std::strcmp(name, "put") == 0 || std::strcmp(name, "scl") == 0 ||
            std::strcmp(name, "rnd") == 0) {
            continue;  // no vector form for put and scl; rnd has a test of its own
        }
        SCOPED_TRACE(name);
        const int args = entry.argCount;
        if (args <= 0 && std::isalpha(static_cast<unsigned char>(name[0]))) {
            check(std::string(name) + " + " + laneValue(0));
        } else if (args <= 0 && (std::strcmp(name, "!") == 0 || std::strcmp(name, "~") == 0)) {
            check(name + laneValue(0));
        } else if (args <= 0) {  // a binary operator: lane against lane, and against literals
            check(laneValue(0) + " " + name + " " + kOtherLaneValue);
            for (int b = 0; b < kEdgeCount; ++b) {
                check(laneValue(0) + " " + name + " " + operand(b, true));
                check(operand(b, true) + " " + name + " " + laneValue(0));
            }
        } else {  // lanes of different edge values in every argument, and now and then a literal
            for (int i = 0; i < 24; ++i) {
                std::string text = std::string(name) + "(";
                for (int k = 0; k < args; ++k) {
                    const bool literal = i > 0 && random() % 3 == 0;
                    text += k > 0 ? ", " : "";
                    text += literal ? operand(static_cast<int>(random() % kEdgeCount), true)
                                    : (k == 0   ? laneValue(0)
                                       : k == 1 ? kOtherLaneValue
                                                : laneValue(3 * k));
                }
                check(text + ")");
            }
        }
    }
    for (const char* f : {"get(x % 13) ? get(x / 13 % 13) : get((x + 5) % 13)", "-get(x % 13)",
                          "get(x % 13), get(x / 13 % 13)"}) {
        check(f);
    }
    EXPECT_GT(checked, 800);
}

// Division and remainder of lanes by lanes: random pairs of all sizes, pairs small enough for
// the single-precision path (the dividend below 2^24), and the divisors 0 and -1 among them.
TEST_P(Vector, DivisionsOfEveryPair) {
    std::mt19937 random(31);
    TestHost host(64, 8);
    edgeFrame(host, {0, 0, 64, 8}, random);
    const std::string n = "get((x * 7 + y) % 256)", d = "get((x * 11 + y * 5 + 3) % 256)";
    const std::vector<std::string> pairs = {
        n + " / " + d,
        n + " % " + d,
        "(" + n + " & 16777215) / (" + d + " >> 7)",
        "((" + n + " & 33554431) - 16777216) % ((" + d + " >> 8) - 8388608)",
        "(x * 40000 - y * 999) / (y - 4)",
        "(x * 257 - 8000) % (3 - y)",
        n + " / ((" + d + " & 3) - 1)",
        n + " % ((" + d + " & 3) - 2)"};
    for (const std::string& pair : pairs) {
        std::string formulas[4];
        byteViews(pair, formulas);
        EXPECT_TRUE(vectorAsInterpreted(host, formulas, false, random)) << pair;
    }
}

// cnv whose window sums the step makes for all channels at once (known coefficients, none
// negative, sums below 2^16) and ones that sum their own: sets at and over that bound, another
// set in another channel, windows clear of the edges and at them, in rows with a tail.
TEST_P(Vector, ConvolutionsOfEveryChannelAtOnce) {
    std::mt19937 random(3);
    const std::string blur = "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)";
    const std::string under = "cnv(28, 28, 28, 28, 28, 28, 28, 28, 28, 9)";  // 64260 at most
    const std::string over = "cnv(28, 28, 28, 29, 29, 29, 29, 29, 29, 3)";   // 65535
    const std::string sets[][4] = {
        {blur, blur, blur, blur},
        {under, under + " + 1", under, "a"},
        {over, over, under, blur},
        {blur, "cnv(0, 0, 0, 0, 7, 0, 0, 0, 0, get(x % 13))", blur + " - " + blur, under},
    };
    for (const HostRect& bounds : {HostRect{0, 0, 21, 5}, HostRect{3, 2, 6, 5}}) {
        for (const auto& set : sets) {
            for (const bool bright : {false, true}) {  // bright: the sums near their largest
                TestHost host(bounds.right - bounds.left, bounds.bottom - bounds.top);
                edgeFrame(host, bounds, random);
                if (bright) {
                    for (uint8_t& byte : host.srcPixels)
                        byte = static_cast<uint8_t>(255 - random() % 3);
                }
                EXPECT_TRUE(vectorAsInterpreted(host, set, false, random))
                    << set[0] << " | " << set[1];
            }
        }
    }
}

// rnd from the stream: several draws per pixel with known and varying ranges, empty ones among
// them; rows that end in a tail, frames narrower than a step and bounds not at 0, several frame
// numbers, destinations narrower and shorter than the source (their pixels still draw).
TEST_P(Vector, RandomNumbersAsDrawnOneByOne) {
    std::mt19937 random(9);
    const std::string formulas[4] = {"rnd(0, 255) + rnd(-3, 3)", "rnd(x, 2 * x - 5)",
                                     "rnd(-2147483647 - 1, 2147483647) >> 24",
                                     "rnd(get(x % 13), get(x / 13 % 13)) >> 16"};
    const HostRect shapes[] = {
        {0, 0, 169, 3}, {0, 0, 1, 1}, {0, 0, 3, 5}, {4, -2, 15, 3}, {-7, 9, 10, 13}};
    for (const HostRect& bounds : shapes) {
        for (const int32_t frame : {0, 1, 32767, 40000}) {
            for (const int cut : {0, 1}) {
                SCOPED_TRACE(std::to_string(bounds.right - bounds.left) + " wide, frame " +
                             std::to_string(frame) + (cut ? ", destination cut" : ""));
                TestHost host(bounds.right - bounds.left, bounds.bottom - bounds.top);
                edgeFrame(host, bounds, random);
                host.destinationMap()->bounds.right -= cut;
                host.destinationMap()->bounds.bottom -= cut;
                host.record()->part = frame;
                EXPECT_TRUE(vectorAsInterpreted(host, formulas, false, random));
                const std::string single[4] = {"", "", "", "rnd(0, 255) ^ rnd(0, 7)"};
                EXPECT_TRUE(vectorAsInterpreted(host, single, true, random));
            }
        }
    }
}

// Random formulas of the whole vocabulary without put and scl, on frames of every shape the
// tail and the edges of sampling can meet.
TEST_P(Vector, RandomFormulasOnFramesOfEveryShape) {
    const Vocabulary vocabulary;
    std::mt19937 random(808);
    const HostRect shapes[] = {{0, 0, 1, 1},  {0, 0, 3, 3},      {0, 0, 7, 2},
                               {0, 0, 9, 4},  {2, 3, 19, 8},     {-5, 0, 12, 6},
                               {0, 0, 16, 3}, {100, -3, 117, 9}, {0, 0, 33, 2}};
    const char* envRounds = std::getenv("TINCTOR_DIFFERENTIAL_ROUNDS");
    const int rounds = envRounds != nullptr ? std::atoi(envRounds) : 300;
    int vectorRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        const HostRect bounds = shapes[random() % (sizeof shapes / sizeof shapes[0])];
        TestHost host(bounds.right - bounds.left, bounds.bottom - bounds.top);
        edgeFrame(host, bounds, random);
        const bool single = random() % 4 == 0;
        std::string formulas[4];
        std::string description = single ? " (single)" : "";
        for (std::string& text : formulas) {
            do {
                text = randomFormula(random, vocabulary, 1 + static_cast<int>(random() % 4));
            } while (text.size() >= kFormulaCapacity || !compiles(text) ||
                     text.find("put") != std::string::npos ||
                     text.find("scl") != std::string::npos ||
                     ((bounds.right - bounds.left < 3 || bounds.bottom - bounds.top < 3) &&
                      text.find("cnv") != std::string::npos));
            description += "\n  " + text;
        }
        host.record()->part = static_cast<int32_t>(random() % 40000);
        const testing::AssertionResult same = vectorAsInterpreted(host, formulas, single, random);
        EXPECT_TRUE(same) << "round " << round << description;
        if (!same) break;
        ++vectorRounds;
    }
    EXPECT_EQ(vectorRounds, rounds);
}

constexpr Form kForms[] = {{8, 1, "AvxGathers"}, {8, 0, "AvxLoadsLaneByLane"}, {4, -1, "Sse41"}};
INSTANTIATE_TEST_SUITE_P(Forms, Vector, ::testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& form) {
                             return std::string(form.param.name);
                         });

}  // namespace
