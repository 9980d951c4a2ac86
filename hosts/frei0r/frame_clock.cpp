#include "hosts/frei0r/frame_clock.h"

#include <dlfcn.h>

#include <cmath>

TimeUnit hostTimeUnit() {
    // MLT first: its own ffmpeg module puts libavfilter into the process as well.
    if (dlsym(RTLD_DEFAULT, "mlt_factory_init") != nullptr) return TimeUnit::Seconds;
    if (dlsym(RTLD_DEFAULT, "avfilter_graph_alloc") != nullptr) return TimeUnit::Milliseconds;
    return TimeUnit::Seconds;
}

int32_t nextFramePart(FrameClock* clock, double time, TimeUnit unit, double rate) {
    int64_t part = clock->previous < INT32_MAX ? clock->previous + 1 : INT32_MAX;
    if (rate > 0 && std::isfinite(rate) && std::isfinite(time)) {
        const double seconds = unit == TimeUnit::Milliseconds ? time / 1000.0 : time;
        const double frame = std::floor(seconds * rate + 0.5);
        if (frame >= 0 && frame <= INT32_MAX) part = static_cast<int64_t>(frame);
    }
    clock->previous = part;
    return static_cast<int32_t>(part);
}
