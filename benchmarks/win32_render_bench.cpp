// The Windows module's rendering speed under Wine: each workload rendered through xFilter at
// 1920 x 1080, interpreted and as native code, in megapixels per second; both ways must give the
// same frame. First, what the abort test costs a row: the full look that starts a frame and the
// quick one of every other row. Usage: win32_render_bench [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchmarks/bench_state.h"
#include "engine/entry.h"
#include "host/platform.h"
#include "host/settings_dialog.h"
#include "ops/native/native_code.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Renders `frames` frames from frame 1 on and returns megapixels per second.
double rate(TestHost& host, int frames, bool interpret) {
    _putenv_s("TINCTOR_INTERPRET", interpret ? "1" : "");
    host.record()->part = 0;
    xFilter(kSelectorExecute, host.video);  // the first frame translates
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= frames; ++i) {
        host.record()->part = i;
        xFilter(kSelectorExecute, host.video);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    _putenv_s("TINCTOR_INTERPRET", "");
    return frames * static_cast<double>(kWidth) * kHeight / 1e6 / took.count();
}

// Microseconds for one abort test, with an empty queue.
double abortTestCost(bool firstOfFrame) {
    constexpr int kCalls = 20000;
    int waiting = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) waiting += platform::inputWaiting(firstOfFrame) ? 1 : 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (waiting != 0) std::printf("input was waiting during the abort test's timing\n");
    return took.count() / kCalls * 1e6;
}

}  // namespace

// No dialog runs here: setup is never called.
bool runSettingsDialog(HostVideoRecord*, FilterState*, ParamBlock*, int) {
    return false;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
    std::printf("abort test a row: %.2f us the first of a frame, %.2f us every other\n\n",
                abortTestCost(true), abortTestCost(false));
    std::printf("%-22s %12s %12s %8s   (Mpixel/s, %s)\n", "workload", "interpreter", "native",
                "ratio", nativeCodeEnabled() ? "native code on" : "NO NATIVE CODE");
    bool allSame = true;
    for (const BenchWorkload& w : kBenchWorkloads) {
        TestHost host(kWidth, kHeight);
        prepareWorkload(host, w);
        const double interpreted = rate(host, frames, true);
        const std::vector<uint8_t> interpretedFrame = host.dstPixels;
        const double native = rate(host, frames, false);
        const bool same = host.dstPixels == interpretedFrame;
        allSame = allSame && same;
        std::printf("%-22s %12.1f %12.1f %8.2f%s\n", w.name, interpreted, native,
                    native / interpreted, same ? "" : "   FRAMES DIFFER");
    }
    return allSame ? 0 : 1;
}
