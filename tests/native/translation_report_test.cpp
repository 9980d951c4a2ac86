// The translator's report of what its optimisations did: each one fires on row code built for
// it, and stays off on a near twin where it must not. Run by both builds: the 32-bit form has
// some of them only.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "compiler/channel.h"
#include "ops/native/x86_translator.h"

namespace {

using Measure = int (*)(const TranslationReport& report);

// On a 32-bit build In64 is checked just like No: the count has to be exactly 0, so an
// optimisation that started to fire there would fail the test.
enum class Fires { No, Yes, In64 };  // In64: the x86-64 form alone has the optimisation

// All four formulas are compiled and decoded even when single is set, so each must be valid text;
// the single row therefore fills its first three with "0".
struct Case {
    const char* what;
    std::array<const char*, 4> formulas;
    bool single;
    // A plain function pointer is enough because the measures capture nothing, which also lets the
    // table be constexpr.
    Measure measure;
    Fires fires;
};

// clang-format off
constexpr Measure kHomes = [](const TranslationReport& r) { return r.homesUsed + r.homeReads; };
constexpr Measure kDropped = [](const TranslationReport& r) { return r.loadsDropped; };
constexpr Measure kHoisted = [](const TranslationReport& r) { return r.valuesHoisted; };
constexpr Measure kFolded = [](const TranslationReport& r) { return r.instructionsFolded; };
constexpr Measure kUnclamped = [](const TranslationReport& r) { return r.clampsLeftOut; };
// The cast turns the flag into 0 or 1, so the same "above 0" and "equal to 0" checks serve it as
// well as the counters.
constexpr Measure kFourAtOnce = [](const TranslationReport& r) {
    return static_cast<int>(r.fourPixelsAtOnce);
};

// A row that fires is followed by a near twin that must not, so a measure stuck at one answer
// fails one of them. For the clamp, r & 127 is at most 127 and b % 200 at most 199, while r * 2
// reaches 510 and b - 1 reaches -1.
constexpr Case kCases[] = {
    {"a value met in three channels is kept and read again",
     {"x * r + 1", "x * r + 2", "x * r + 3", "a"}, false, kHomes, Fires::Yes},
    {"a value met once has no home",
     {"x * r + 1", "x * g", "b", "a"}, false, kHomes, Fires::No},
    {"loads that only feed a shared value are left out",
     {"x * 3 + r", "x * 3 + r + x", "(x * 3 + r) * x - y", "y + x * 3 + r"}, false, kDropped,
     Fires::In64},
    {"loads whose values are used stay",
     {"x * 3 + r", "x + 1", "g", "a"}, false, kDropped, Fires::No},
    {"values of y and t are computed once per row",
     {"y * 7 + x", "c", "t % 5 + c", "a"}, false, kHoisted, Fires::Yes},
    {"values of x are computed for each pixel",
     {"x * 7 + r", "c", "x % 5 + c", "a"}, false, kHoisted, Fires::No},
    {"known operands and sliders are folded",
     {"3 * 4 + x", "ctl(2) + c", "c", "a"}, false, kFolded, Fires::Yes},
    {"operands known only at run time are not",
     {"x * 4 + 3", "get(2) + c", "c", "a"}, false, kFolded, Fires::No},
    {"results proven to be bytes are stored without a clamp",
     {"r & 127", "g", "b % 200", "a"}, false, kUnclamped, Fires::Yes},
    {"results that may leave 0..255 are clamped",
     {"r * 2", "g + 1", "b - 1", "a * 3"}, false, kUnclamped, Fires::No},
    {"copies and inversions of a pixel's own bytes run four pixels at a time",
     {"c", "255 - c", "r", "a"}, false, kFourAtOnce, Fires::Yes},
    {"a byte of another channel does not",
     {"c", "c", "c", "255 - r"}, false, kFourAtOnce, Fires::No},
    {"nor does a single expression",
     {"0", "0", "0", "c"}, true, kFourAtOnce, Fires::No},
};
// clang-format on

DecodedProgram decoded(const char* text) {
    ChannelProgram program{};
    int32_t start = 0, end = static_cast<int32_t>(std::string(text).size());
    // Goes in as the room available and comes back as the length of the program, so it is set anew
    // for each call.
    int32_t capacity = kProgramCapacity;
    // A result of 0 matters because text that stops early, such as "1 2", returns 1 yet still
    // leaves a program that decodes.
    EXPECT_EQ(compileChannel(text, &start, &end, program.code, &capacity), 0) << text;
    DecodedProgram out;
    EXPECT_TRUE(decodeProgram(program, out)) << text;
    return out;
}

TEST(TranslationReport, EachOptimisationFiresWhereItApplies) {
    if (!translatorSupported()) GTEST_SKIP() << "no translator for this processor";
    FoldedValues folded{};
    folded.right = 16;
    folded.bottom = 12;
    folded.channelMax = 4;
    folded.frameMax = 30;
    // Makes the slider in "ctl(2) + c" a known 9 at translation time.
    folded.ctl[2] = 9;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        DecodedProgram programs[4];
        for (int i = 0; i < 4; ++i) programs[i] = decoded(c.formulas[static_cast<size_t>(i)]);
        // Ordinary memory will do, since the code is only written here and never run.
        std::vector<uint8_t> buffer(1 << 16);
        TranslationReport report{};
        // Stops on size 0, as an untouched report would satisfy every row that expects no firing.
        ASSERT_GT(translateRow(programs, c.single, folded, buffer.data(), buffer.size(), &report),
                  0u);
        if (c.fires == Fires::Yes || (c.fires == Fires::In64 && sizeof(void*) == 8)) {
            EXPECT_GT(c.measure(report), 0);
        } else {
            EXPECT_EQ(c.measure(report), 0);
        }
    }
}

// The code of one program walks no row: nothing is hoisted out of a loop it does not have.
TEST(TranslationReport, ProgramCodeHoistsNothing) {
    if (!translatorSupported()) GTEST_SKIP() << "no translator for this processor";
    FoldedValues folded{};
    folded.right = 16;
    folded.bottom = 12;
    folded.channelMax = 4;
    // The same expression has its y * 7 hoisted in the row test above.
    const DecodedProgram program = decoded("y * 7 + x");
    std::vector<uint8_t> buffer(1 << 16);
    TranslationReport report{};
    ASSERT_GT(translateProgram(program, folded, buffer.data(), buffer.size(), &report), 0u);
    EXPECT_EQ(report.valuesHoisted, 0);
}

}  // namespace
