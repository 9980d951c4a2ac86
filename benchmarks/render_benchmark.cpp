// Renders 1920 x 1080 frames through xFilter for a fixed set of formulas and reports the rate
// in megapixels per second. Each formula set is compiled once with compileAll, as the host's
// first execute call would.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "compiler/channel.h"
#include "engine/entry.h"
#include "ops/trig_tables.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct FormulaSet {
    const char* formulas[4];  // B, G, R, A; in single-expression mode only the fourth runs
    bool single;
};

// 30 operators: 15 of them multiplicative, shifts, bitwise and comparisons.
constexpr const char* kArithmetic =
    "(x * 7 + y * 3 - (x ^ y) + (x & 15) * (y | 3) - (x >> 2) + (y << 1) % 97 + x * y / 13"
    " - (c + 1) * 2 + (x > y) + (x == y) * 5 - x % 7 + y / 3) ^ (x + y) & 255";

const FormulaSet kPassThrough = {{"c", "c", "c", "c"}, false};
const FormulaSet kInvert = {{"255 - c", "255 - c", "255 - c", "a"}, false};
const FormulaSet kGradient = {{"x * 255 / X", "y * 255 / Y", "(x + y) * 255 / (X + Y)", "255"},
                              false};
const FormulaSet kRadial = {{"", "", "", "255 - c2m(x - X / 2, y - Y / 2) * 255 / (M / 2)"}, true};
const FormulaSet kBlur = {
    {"cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)", "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)",
     "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)", "a"},
    false};
const FormulaSet kNoise = {{"c + rnd(-24, 24)", "c + rnd(-24, 24)", "c + rnd(-24, 24)", "a"},
                           false};
const FormulaSet kDisplace = {{"src(x + sin(y * 8) / 32, y, 0)", "src(x + sin(y * 8) / 32, y, 1)",
                               "src(x + sin(y * 8) / 32, y, 2)", "a"},
                              false};
const FormulaSet kArithmeticSet = {{"", "", "", kArithmetic}, true};

void renderFrames(benchmark::State& bench, const FormulaSet& set) {
    TestHost host(kWidth, kHeight);
    std::mt19937 random(1080);
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    xFilter(2, host.video);  // an unknown selector only creates the state
    FilterState* state = host.state();
    loadTrigTables(state);
    ParamBlock& params = state->params;
    for (int i = 0; i < 4; ++i) {
        std::memset(params.formula[i], 0, kFormulaCapacity);
        std::strncpy(params.formula[i], set.formulas[i], kFormulaCapacity - 1);
    }
    params.singleExpression = set.single ? 1 : 0;
    compileAll(state, &params);
    for (int i = set.single ? 3 : 0; i < 4; ++i) {
        if (state->status.failed[i] != 0) {
            bench.SkipWithError("a formula does not compile");
            return;
        }
    }
    for (auto _ : bench) {
        host.record()->part += 1;  // a new frame each time, as a host plays a clip
        xFilter(kSelectorExecute, host.video);
        benchmark::DoNotOptimize(host.dstPixels.data());
        benchmark::ClobberMemory();
    }
    bench.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kWidth * kHeight / 1e6,
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(renderFrames, pass_through, kPassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, invert, kInvert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, gradient, kGradient)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, radial_c2m, kRadial)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, blur_cnv, kBlur)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, noise_rnd, kNoise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, displace_src_sin, kDisplace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrames, arithmetic_30_ops, kArithmeticSet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
