// Scrubbing a 1920 x 1080 H.264 clip in the editor: each frame fetched as the scrubber asks for
// it (decoded on demand, onward or from a seek, with the editor's cache) and rendered, in frames
// per second. Forward and backward one frame at a time, and jumps of 37 frames across the clip. The
// clip is made with ffmpeg in the working folder when it is not there (5 s at 25 frames a second, a
// key frame every 2 s).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "compiler/channel.h"
#include "engine/render.h"
#include "hosts/cli/commands/edit_frames.h"
#include "params/param_block.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr char kClip[] = "scrub-1080p.mp4";

bool makeClip() {
    if (std::filesystem::exists(kClip)) return true;
    return std::system(
               "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
               "-t 5 -pix_fmt yuv420p -c:v libx264 -g 50 scrub-1080p.mp4") == 0;
}

enum Walk { Forward, Backward, Jumps };

// One iteration is a sweep of the whole clip from a fresh cache, so that the work a seek does
// for the frames after it is counted with them.
void scrub(benchmark::State& state) {
    if (!makeClip()) {
        state.SkipWithError("cannot make the clip with ffmpeg");
        return;
    }
    const auto walk = static_cast<Walk>(state.range(0));
    int64_t frameCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditFrames frames;
        if (!frames.open(kClip).ok) {
            state.SkipWithError("cannot open the clip");
            return;
        }
        const int w = frames.info().width, h = frames.info().height;
        TestHost host(w, h);
        HostHandle handle = MtNewHandle(sizeof(FilterState));
        std::memset(*handle, 0, sizeof(FilterState));
        host.record()->specsHandle = handle;
        const int64_t count = frames.count();
        host.record()->total = static_cast<int32_t>(count);
        FilterState* filter = host.state();
        filter->params = makeDefaultParams();
        for (int c = 0; c < 3; ++c) std::snprintf(filter->params.formula[c], 1024, "255 - c");
        compileAll(filter, &filter->params);
        state.ResumeTiming();
        // A jump decodes from a key frame up to two seconds back: a fifth of the clip's count.
        const int64_t steps = walk == Jumps ? count / 5 : count;
        for (int64_t step = 0; step < steps; ++step) {
            int64_t index = step;
            if (walk == Backward) index = count - 1 - step;
            if (walk == Jumps) index = (step * 37) % count;
            if (!frames.fetch(index, host.srcPixels.data())) {
                state.SkipWithError("a frame could not be had");
                return;
            }
            host.record()->part = static_cast<int32_t>(index);
            filter->frame = host.record()->part;  // fetched: the render reads the map as it is
            prepareFrame(host.record(), filter, &filter->params);
            renderFrame(host.record(), filter, &filter->params);
        }
        frameCount += steps;
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frameCount), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(scrub)->Arg(Forward)->Arg(Backward)->Arg(Jumps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
