// The settings files shipped in examples/: each is exactly what the writer makes of its block,
// loads back into it, and its formulas compile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/channel.h"
#include "params/param_block.h"
#include "params/settings.h"
#include "tests/settings/settings_files.h"
#include "tests/support/formula_fixture.h"

namespace {

// Rebuilds each shipped settings file from a table entry and holds the two against each other.
// Every entry takes the same path: defaults plus its sliders and formulas are saved and compared
// with the shipped file, then the shipped file is loaded, compared with the block, and its four
// formulas are compiled. An entry and its file must therefore change together.
struct Example {
    const char* file;
    int32_t sliders[8];
    const char* formula[4];
};

constexpr char kRipple[] =
    "// ripple: slider 0 sets the height of the waves, slider 1 how close they are\r\n"
    "src(x, y + ctl(0) * sin(x * val(1, 2, 32) + t * 24) / 4096, p)";
// With a step of 64, c = 200 gives 200 - 8 = 192. The lower limit of 2 keeps the divisor of % away
// from 0.
constexpr char kPosterize[] =
    "// posterize: slider 0 sets the step between levels, 2 to 128\r\n"
    "c - c % val(0, 2, 128)";

const Example kExamples[] = {
    {"invert.vxs", {0, 0, 0, 0, 0, 0, 0, 0}, {"255 - b", "255 - g", "255 - r", "a"}},
    {"ripple.vxs", {64, 48, 0, 0, 0, 0, 0, 0}, {kRipple, kRipple, kRipple, "a"}},
    {"posterize.vxs", {64, 0, 0, 0, 0, 0, 0, 0}, {kPosterize, kPosterize, kPosterize, "a"}},
};

using ShippedExample = SettingsFiles;

TEST_F(ShippedExample, IsWhatTheWriterMakesAndLoadsBack) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        ParamBlock p = makeDefaultParams();
        std::memcpy(p.sliderValue, e.sliders, sizeof p.sliderValue);
        for (int i = 0; i < 4; ++i) setFormula(p, i, e.formula[i]);
        const std::string written = path(e.file);
        ASSERT_EQ(saveSettingsFile(written.c_str(), p), 0);
        const std::string shipped = std::string(TINCTOR_EXAMPLES_DIR) + "/" + e.file;
        EXPECT_EQ(readFile(shipped), readFile(written));

        ParamBlock loaded = makeDefaultParams();
        ASSERT_EQ(loadSettingsFile(shipped.c_str(), &loaded), 0);
        // Compares the whole blocks, bytes after a formula's end included, which is why both start
        // from makeDefaultParams.
        EXPECT_EQ(std::memcmp(&loaded, &p, sizeof p), 0);

        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            uint8_t program[sizeof(ChannelProgram)];
            // Passed by address, so set afresh for each formula; end leaves out the closing NUL.
            int32_t start = 0;
            int32_t end = static_cast<int32_t>(std::strlen(loaded.formula[i]));
            int32_t capacity = sizeof program;
            EXPECT_EQ(compileChannel(loaded.formula[i], &start, &end, program, &capacity), 0);
        }
    }
}

}  // namespace
