// The Windows module's rendering speed under Wine: each workload rendered through xFilter at
// 1920 x 1080, interpreted and as native code, in megapixels per second; both ways must give the
// same frame. Usage: win32_render_bench [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchmarks/bench_state.h"
#include "engine/entry.h"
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

}  // namespace

// No dialog runs here: setup is never called.
bool runSettingsDialog(HostVideoRecord*, FilterState*, ParamBlock*, int) {
    return false;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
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
