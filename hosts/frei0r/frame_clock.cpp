#include "hosts/frei0r/frame_clock.h"

#include <dlfcn.h>

#include <algorithm>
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
        // The frame is the one that began at or before the time, so that video starting a little
        // after the audio (AAC's priming puts it at 21 ms) still counts from 0. Times rounded to
        // whole milliseconds (Matroska's) come up to half a millisecond early: the slack takes
        // that and the rounding of the product back, capped for rates near a frame a millisecond.
        const double slack = std::min(0.0006 * rate, 0.25);
        const double frame = std::floor(seconds * rate + slack);
        if (frame >= 0 && frame <= INT32_MAX) part = static_cast<int64_t>(frame);
    }
    clock->previous = part;
    return static_cast<int32_t>(part);
}
