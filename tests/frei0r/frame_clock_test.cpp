// The frame number from a host's time and the user's rate, and the count that takes over where
// the time cannot be used.
#include "hosts/frei0r/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// ffmpeg's time for a frame without a timestamp: INT64_MIN ticks of 1/25 s, in milliseconds.
const double kNoTimestamp = static_cast<double>(std::numeric_limits<int64_t>::min()) / 25 * 1000;

struct ClockCase {
    const char* text;
    double time;
    TimeUnit unit;
    double rate;
    int64_t previous;
    int32_t part;
};

const ClockCase kClockCases[] = {
    {"seconds at 25", 0.2, TimeUnit::Seconds, 25, -1, 5},
    {"milliseconds at 25", 200, TimeUnit::Milliseconds, 25, -1, 5},
    {"a time a little early", 0.11999999, TimeUnit::Seconds, 25, 7, 3},
    {"half a millisecond early", 119.5, TimeUnit::Milliseconds, 25, 7, 3},
    {"the frame that began, not the nearest", 0.021, TimeUnit::Seconds, 25, -1, 0},
    {"late in the frame", 79, TimeUnit::Milliseconds, 25, -1, 1},
    {"NTSC rate", 1001.0 / 30000 * 4 * 1000, TimeUnit::Milliseconds, 30000.0 / 1001, -1, 4},
    {"earlier than the previous frame", 0.04, TimeUnit::Seconds, 25, 9, 1},
    {"no rate: counted", 3.0, TimeUnit::Seconds, 0, 4, 5},
    {"no rate, first frame", 3.0, TimeUnit::Seconds, 0, -1, 0},
    {"no timestamp: counted", kNoTimestamp, TimeUnit::Milliseconds, 25, 2, 3},
    {"negative time: counted", -40, TimeUnit::Milliseconds, 25, 0, 1},
    {"not a number: counted", NAN, TimeUnit::Seconds, 25, 6, 7},
    {"infinite: counted", INFINITY, TimeUnit::Seconds, 25, 6, 7},
    {"beyond INT32_MAX frames: counted", 1e12, TimeUnit::Seconds, 25, 10, 11},
    {"the count stops at INT32_MAX", NAN, TimeUnit::Seconds, 25, INT32_MAX, INT32_MAX},
};

TEST(FrameClock, FrameNumberFromTimeOrCount) {
    for (const ClockCase& c : kClockCases) {
        SCOPED_TRACE(c.text);
        FrameClock clock{c.previous};
        EXPECT_EQ(nextFramePart(&clock, c.time, c.unit, c.rate), c.part);
        EXPECT_EQ(clock.previous, c.part);
    }
}

// Frame n of a clip whose video starts `offset` seconds after time 0, at the usual rates, with
// times as ffmpeg passes them (milliseconds, exact or rounded to whole ones as Matroska stores
// them) and as MLT does (seconds): every frame keeps its number for offsets under one frame.
TEST(FrameClock, StartOffsetsUnderOneFrameKeepTheNumbering) {
    const struct {
        const char* text;
        double rate;
    } rates[] = {{"24000/1001", 24000.0 / 1001},
                 {"25", 25},
                 {"30000/1001", 30000.0 / 1001},
                 {"50", 50},
                 {"60", 60}};
    for (const auto& r : rates) {
        const double period = 1 / r.rate;
        // None; AAC's priming (where under a frame); half a frame; a frame less 2 ms.
        for (const double offset : {0.0, 0.021, period / 2, period - 0.002}) {
            if (offset >= period) continue;
            for (const bool rounded : {false, true}) {
                SCOPED_TRACE(std::string(r.text) + " offset " + std::to_string(offset) +
                             (rounded ? " whole ms" : ""));
                FrameClock clock;
                for (int32_t n = 0; n < 20000; ++n) {
                    const double exact = (offset + n * period) * 1000;
                    const double ms = rounded ? std::round(exact) : exact;
                    ASSERT_EQ(nextFramePart(&clock, ms, TimeUnit::Milliseconds, r.rate), n);
                    ASSERT_EQ(nextFramePart(&clock, ms / 1000, TimeUnit::Seconds, r.rate), n);
                }
            }
        }
    }
}

TEST(FrameClock, CountingContinuesFromTheLastTimedFrame) {
    FrameClock clock;
    EXPECT_EQ(nextFramePart(&clock, 400, TimeUnit::Milliseconds, 25), 10);
    EXPECT_EQ(nextFramePart(&clock, kNoTimestamp, TimeUnit::Milliseconds, 25), 11);
    EXPECT_EQ(nextFramePart(&clock, kNoTimestamp, TimeUnit::Milliseconds, 25), 12);
}

TEST(FrameClock, PlainProcessTakesSeconds) {
    // This test program holds neither MLT nor ffmpeg's filter library.
    EXPECT_EQ(hostTimeUnit(), TimeUnit::Seconds);
}

}  // namespace
