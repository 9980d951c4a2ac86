// The frame number of a frame a frei0r host hands over: from its time and the frame rate the
// user gave, or, where the time is unusable or no rate was given, by counting frames.
#pragma once

#include <cstdint>

// The unit of the time a host passes: frei0r says seconds, ffmpeg passes milliseconds.
enum class TimeUnit { Seconds, Milliseconds };

// The unit of the host that loaded the plugin, told by the libraries in the process: MLT (and
// through it Kdenlive and Shotcut) passes seconds, ffmpeg's filter milliseconds, others seconds.
TimeUnit hostTimeUnit();

// One instance's count: the frame number of the last frame it rendered, -1 before the first.
struct FrameClock {
    int64_t previous = -1;
};

// The frame number for a frame at `time`: the frame that began at that time (time x rate
// rounded down, with a little slack for times rounded to milliseconds) when the rate is above 0
// and the time gives a frame in 0..INT32_MAX; otherwise one after the previous frame. ffmpeg
// hands frames whose rows it had to repack with a meaningless time (far below zero), so those
// are counted.
int32_t nextFramePart(FrameClock* clock, double time, TimeUnit unit, double rate);
