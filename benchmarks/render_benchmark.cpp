// Renders 1920 x 1080 frames for a fixed set of workloads and reports megapixels per second, in
// four ways: the interpreter, native code (one call per row), native code called once per
// program and pixel, and the same work written by hand in C++. Each formula set is compiled once
// with compileAll, as the host's first execute call would; every way's output is checked against
// the interpreter's before it is timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchmarks/bench_state.h"
#include "benchmarks/reference_kernels.h"
#include "benchmarks/workloads.h"
#include "compiler/channel.h"
#include "engine/entry.h"
#include "engine/render.h"
#include "ops/native/native_code.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Pairs a formula set with the kernel that must produce the same bytes. The formulas are held by
// reference, which is sound because the table has static lifetime.
struct Workload {
    const BenchWorkload& formulas;
    ReferenceKernel reference;
};

// The pairing is by position in kBenchWorkloads, so reordering that table means changing these
// indices too. A wrong pair shows up as a hand_written benchmark skipped for a differing frame.
const Workload kCopy = {kBenchWorkloads[0], referenceCopy};
const Workload kInvert = {kBenchWorkloads[1], referenceInvert};
const Workload kGradient = {kBenchWorkloads[2], referenceGradient};
const Workload kRadialSqr = {kBenchWorkloads[3], referenceRadialSqr};
const Workload kRadialC2m = {kBenchWorkloads[4], referenceRadialC2m};
const Workload kBlurCnv = {kBenchWorkloads[5], referenceBlur};
const Workload kNoise = {kBenchWorkloads[6], referenceNoise};
const Workload kSwirlSet = {kBenchWorkloads[7], referenceSwirl};
const Workload kArithmeticSet = {kBenchWorkloads[8], referenceArithmetic};

// Interpreter is the yardstick for correctness; the two native ways also depend on
// nativeCodeEnabled().
enum class Way { Interpreter, Native, NativePerProgram, HandWritten };

// One call of translated code for every program and pixel: the renderer's walk with the row
// loop in C++.
void renderPerProgram(TestHost& host, const NativeProgram (&programs)[4], bool single) {
    FilterState& s = *host.state();
    const HostPixMap* source = host.sourceMap();
    const HostPixMap* destination = host.destinationMap();
    // The loop counters are fields of the state because run receives nothing but the state: row,
    // column, srcPixel and channel must all be current before each call.
    for (s.row = s.top; s.row < s.bottom; ++s.row) {
        // The maps begin at the frame's top row, hence the offset from s.top rather than from 0.
        s.srcPixel = source->pixels + static_cast<ptrdiff_t>(s.row - s.top) * source->rowBytes;
        uint8_t* pixel =
            destination->pixels + static_cast<ptrdiff_t>(s.row - s.top) * destination->rowBytes;
        for (s.column = s.left; s.column < s.right; ++s.column, pixel += 4, s.srcPixel += 4) {
            // In single mode the loop runs once, for the fourth program, whose result fills the
            // whole pixel; otherwise each program writes its own byte.
            for (int c = single ? 3 : 0; c < 4; ++c) {
                // Must agree with the channel that translatePrograms set when the program was
                // translated.
                s.channel = single ? 0 : c;
                const int32_t v = programs[c].run(&s);
                const uint8_t stored = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                if (single) {
                    std::memset(pixel, stored, 4);
                } else {
                    pixel[c] = stored;
                }
            }
        }
    }
}

// Owns one host with a compiled workload and renders it one way, frame after frame. The caller
// checks compiled() first, then matchesInterpreter(), and only then times frame().
class Renderer {
  public:
    Renderer(const Workload& w, Way way) : host(kWidth, kHeight), work(w), how(way) {
        prepareWorkload(host, w.formulas);
    }

    bool compiled() {
        // Only the programs that will run are checked: the fourth in single mode, all four
        // otherwise.
        for (int i = work.formulas.single ? 3 : 0; i < 4; ++i) {
            if (host.state()->status.failed[i] != 0) return false;
        }
        return true;
    }

    // Renders the next frame the chosen way.
    void frame() {
        host.record()->part += 1;  // a new frame each time, as a host plays a clip
        FilterState* s = host.state();
        switch (how) {
            case Way::Interpreter: {
                // The variable is set for this one call and removed straight after, so that a
                // later Native frame in the same process is not interpreted.
                setenv("TINCTOR_INTERPRET", "1", 1);
                xFilter(kSelectorExecute, host.video);
                unsetenv("TINCTOR_INTERPRET");
                break;
            }
            case Way::Native:
                xFilter(kSelectorExecute, host.video);
                break;
            case Way::NativePerProgram:
                // This way and HandWritten do not go through xFilter, so they prepare the frame's
                // state themselves, on every frame.
                prepareFrame(host.record(), s, &s->params);
                // Entry 3 is the one to test because it is translated in both modes. Later frames
                // reuse the programs.
                if (programs[3].run == nullptr) translatePrograms();
                renderPerProgram(host, programs, work.formulas.single);
                break;
            case Way::HandWritten: {
                prepareFrame(host.record(), s, &s->params);
                const HostPixMap* source = host.sourceMap();
                const HostPixMap* destination = host.destinationMap();
                // The values follow the field order of ReferenceFrame; source and destination have
                // the same types, so a swap would still compile.
                work.reference({source->pixels, source->rowBytes, destination->pixels,
                                destination->rowBytes, kWidth, kHeight, s});
                break;
            }
        }
    }

    // Does this way give the interpreter's frame?
    bool matchesInterpreter() {
        // frame() advances part before rendering, so it is put back after each call. From part 0,
        // both ways render frame 1, and timing then starts at frame 1 again.
        const int32_t part = host.record()->part;
        const Way chosen = how;
        how = Way::Interpreter;
        frame();
        // A copy is needed, since the second frame() overwrites the same destination buffer.
        const std::vector<uint8_t> expected = host.dstPixels;
        host.record()->part = part;
        how = chosen;
        frame();
        host.record()->part = part;
        return host.dstPixels == expected;
    }

    TestHost host;

  private:
    void translatePrograms() {
        FilterState& s = *host.state();
        s.left = 0;
        // Translation receives the state along with the decoded program, so the bounds, the
        // channel range and the channel are set before nativeProgramFor is called.
        s.right = kWidth;
        s.top = 0;
        s.bottom = kHeight;
        s.channelMin = 0;
        s.channelMax = 4;
        for (int c = work.formulas.single ? 3 : 0; c < 4; ++c) {
            DecodedProgram decoded;
            decodeProgram(s.program[c], decoded);
            s.channel = work.formulas.single ? 0 : c;
            programs[c] = nativeProgramFor(decoded, s);
        }
    }

    // A reference, so the Workload must outlive the renderer; the constants above do.
    const Workload& work;
    Way how;
    // In single mode only entry 3 is filled in.
    NativeProgram programs[4];
};

// Each failed check marks the benchmark as skipped and returns before the timing loop, so no rate
// is reported for a frame that is wrong or was never rendered.
void renderFrames(benchmark::State& bench, const Workload& work, Way way) {
    Renderer renderer(work, way);
    if (!renderer.compiled()) {
        bench.SkipWithError("a formula does not compile");
        return;
    }
    if (way != Way::Interpreter && way != Way::HandWritten && !nativeCodeEnabled()) {
        bench.SkipWithError("no native code on this processor");
        return;
    }
    // Besides comparing, this renders a frame the chosen way before timing, which keeps the
    // translation for NativePerProgram out of the measured loop.
    if (!renderer.matchesInterpreter()) {
        bench.SkipWithError("the frame differs from the interpreter's");
        return;
    }
    for (auto _ : bench) {
        renderer.frame();
        // Exposes the buffer's address, and the clobber after it makes the compiler treat the
        // pixels as read; together they keep the stores from being optimised away.
        benchmark::DoNotOptimize(renderer.host.dstPixels.data());
        benchmark::ClobberMemory();
    }
    // One iteration is 1920 * 1080 / 1e6 = 2.0736 megapixels, and kIsRate divides the total by the
    // measured time: 100 frames in one second report about 207.
    bench.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kWidth * kHeight / 1e6,
                           benchmark::Counter::kIsRate);
}

// clang-format off
#define TINCTOR_WORKLOAD(name, work)                                                          \
    BENCHMARK_CAPTURE(renderFrames, name/interpreter, work, Way::Interpreter)                 \
        ->Unit(benchmark::kMillisecond);                                                      \
    BENCHMARK_CAPTURE(renderFrames, name/native, work, Way::Native)                           \
        ->Unit(benchmark::kMillisecond);                                                      \
    BENCHMARK_CAPTURE(renderFrames, name/native_per_program, work, Way::NativePerProgram)     \
        ->Unit(benchmark::kMillisecond);                                                      \
    BENCHMARK_CAPTURE(renderFrames, name/hand_written, work, Way::HandWritten)                \
        ->Unit(benchmark::kMillisecond);
// clang-format on

TINCTOR_WORKLOAD(copy, kCopy)
TINCTOR_WORKLOAD(invert, kInvert)
TINCTOR_WORKLOAD(gradient, kGradient)
TINCTOR_WORKLOAD(radial_sqr, kRadialSqr)
TINCTOR_WORKLOAD(radial_c2m, kRadialC2m)
TINCTOR_WORKLOAD(blur_cnv, kBlurCnv)
TINCTOR_WORKLOAD(noise_rnd, kNoise)
TINCTOR_WORKLOAD(swirl_src_sin_cos_m, kSwirlSet)
TINCTOR_WORKLOAD(arithmetic_36_ops, kArithmeticSet)

}  // namespace

// Supplies main and runs the registered benchmarks, four for each of the nine workloads. Names
// join function, workload and way, as in renderFrames/blur_cnv/native, so --benchmark_filter can
// pick out one workload or one way.
BENCHMARK_MAIN();
