// The 32-bit form of the translated code under Wine, against the interpreter: every binary
// operator and two-argument function on edge values, one by one, and random formulas of the
// whole vocabulary rendered both ways on random frames.
// Usage: native_code_tests [ROUNDS]
#include "ops/native/native_code.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "host/settings_dialog.h"
#include "tests/support/native_fixture.h"
#include "tests/win32/check.h"

namespace {

// Replaced in main by the first argument, before the groups run.
int gRounds = 300;

// Runs first, so that a build or processor without translation is reported by its own message
// before the groups that need it.
void testTranslatorPresent() {
    CHECK(nativeCodeEnabled(), "this build and processor translate");
}

// Each formula as one program, on a 16 x 12 frame, from the same state both ways.
void testEdgeValues() {
    TestHost host(16, 12);
    for (size_t i = 0; i < host.srcPixels.size(); ++i) {
        // As 37 is odd, 256 consecutive bytes are all different, so a read from a wrong nearby
        // position shows up in the result.
        host.srcPixels[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    FilterState* s = preparedState(host);
    s->left = 0;
    s->top = 0;
    s->right = 16;
    s->bottom = 12;
    s->channelMin = 0;
    s->channelMax = 4;
    s->srcRowBytes = 16 * 4;
    s->srcBase = host.srcPixels.data();
    for (int i = 0; i < kEdgeCount; ++i) s->cells[i] = kEdgeValues[i];
    for (int i = 0; i < 8; ++i) s->ctl[i] = 40 * i + 3;
    const Vocabulary vocabulary;
    std::vector<std::string> names = vocabulary.binary;
    for (const auto& [name, args] : vocabulary.functions) {
        if (args == 2) names.push_back(name);
    }
    int n = 0;
    for (const std::string& name : names) {
        // A name that starts with a letter is written as a call, name(l, r); anything else goes
        // between its operands.
        const bool function = std::isalpha(static_cast<unsigned char>(name[0])) != 0;
        for (int a = 0; a < kEdgeCount; ++a) {
            for (int b = 0; b < kEdgeCount; ++b) {
                // The two low bits of form choose the variant of each operand independently: form
                // 2 gives the plain left and the other right one.
                for (int form = 0; form < 4; ++form, ++n) {
                    const std::string l = operand(a, form & 1), r = operand(b, form & 2);
                    const std::string text =
                        function ? name + "(" + l + ", " + r + ")" : l + " " + name + " " + r;
                    // Moves the pixel and channel on with each program. For n = 20 that is column
                    // 4, row 1, channel 0, and srcPixel lies 64 + 16 = 80 bytes into the frame.
                    s->column = n % 16;
                    s->row = (n / 16) % 12;
                    s->channel = n % 4;
                    s->srcPixel = s->srcBase + s->row * s->srcRowBytes + s->column * 4;
                    ChannelProgram program{};
                    int32_t start = 0, end = static_cast<int32_t>(text.size());
                    int32_t capacity = kProgramCapacity;
                    compileChannel(text.c_str(), &start, &end, program.code, &capacity);
                    DecodedProgram decoded;
                    decodeProgram(program, decoded);
                    // Each side runs on its own copy, so neither sees the other's writes and s
                    // stays the same for the next program.
                    auto interpreted = std::make_unique<FilterState>(*s);
                    auto translated = std::make_unique<FilterState>(*s);
                    const int32_t expected = runProgram(decoded, *interpreted);
                    const NativeProgram native = nativeProgramFor(decoded, *translated);
                    // Stops the whole group, since calling a null program would crash.
                    if (!CHECK(native.run != nullptr, text + " translates")) return;
                    CHECK_EQ(native.run(translated.get()), expected, text);
                    // Comparing the whole state catches a stray or missing write that the returned
                    // value would not show.
                    CHECK(
                        std::memcmp(interpreted.get(), translated.get(), sizeof(FilterState)) == 0,
                        text + " leaves the state as the interpreter does");
                }
            }
        }
    }
}

void testRandomFormulas() {
    const Vocabulary vocabulary;
    // The fixed seed makes a reported round repeatable. A larger count adds rounds at the end
    // without changing the earlier ones.
    std::mt19937 random(3232);
    for (int round = 0; round < gRounds; ++round) {
        const RandomRound result = renderRandomRound(random, vocabulary);
        const std::string what = "round " + std::to_string(round) + result.description;
        CHECK(result.rendered, what + ": rendered");
        CHECK(result.samePixels, what + ": same pixels");
        // A differing state ends the group, whereas differing pixels are reported and the rounds
        // go on.
        if (!CHECK(result.sameState, what + ": same state")) return;
    }
}

}  // namespace

// No dialog runs here: setup is never called.
bool runSettingsDialog(HostVideoRecord*, FilterState*, ParamBlock*, int) {
    return false;
}

int main(int argc, char** argv) {
    // A count of 0 leaves out the random formulas; the other two groups still run.
    if (argc > 1) gRounds = std::atoi(argv[1]);
    return runGroups({
        {"translator present", testTranslatorPresent},
        {"edge values", testEdgeValues},
        {"random formulas", testRandomFormulas},
    });
}
