// Slice mode told from whole frames by the buffers and times of consecutive updates.
#include "hosts/frei0r/strip_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds seesStrips short lists of updates, each a time with two buffer addresses, and checks
// whether it takes them for strips or for whole frames. The addresses are plain numbers that are
// not dereferenced here; kIn and kOut lie 8 MiB apart, so offsets of at most 9 strips, 55296
// bytes, keep source and destination apart.
constexpr uintptr_t kStrip = 6144;
constexpr uintptr_t kIn = 0x7f0000100000;
constexpr uintptr_t kOut = 0x7f0000900000;

struct Update {
    double time;
    uintptr_t source;
    uintptr_t destination;
    bool overlapped;
};

struct WatchCase {
    const char* text;
    std::vector<Update> updates;
    bool strips;  // after the last update
};

// Strips are expected once two different times have each come twice with buffers at least kStrip
// apart, as in 0, 0, 0.04, 0.04. One repeated time is not enough, since it may be the last frame
// again. Moves of 64 bytes are too small, while a single overlapped update suffices.
const WatchCase kWatchCases[] = {
    {"frames, each once",
     {{0, kIn, kOut, false}, {0.04, kIn + kStrip, kOut + kStrip, false}, {0.08, kIn, kOut, false}},
     false},
    {"strips of two frames",
     {{0, kIn, kOut, false},
      {0, kIn + kStrip, kOut + kStrip, false},
      {0.04, kIn + 8 * kStrip, kOut + 3 * kStrip, false},
      {0.04, kIn + 9 * kStrip, kOut + 4 * kStrip, false}},
     true},
    {"strips in any order",
     {{0, kIn + 2 * kStrip, kOut + 2 * kStrip, false},
      {0, kIn, kOut, false},
      {0.04, kIn + kStrip, kOut + kStrip, false},
      {0.04, kIn + 2 * kStrip, kOut + 2 * kStrip, false}},
     true},
    {"strips of one frame only",
     {{0, kIn, kOut, false}, {0, kIn + kStrip, kOut + kStrip, false}},
     false},
    {"last frame again and again, with new buffers",
     {{0.92, kIn, kOut, false},
      {0.92, kIn + 3 * kStrip, kOut + 5 * kStrip, false},
      {0.92, kIn + kStrip, kOut + 4 * kStrip, false},
      {0.92, kIn + 2 * kStrip, kOut + 5 * kStrip, false},
      {0.92, kIn + 3 * kStrip + 16, kOut + 6 * kStrip + 16, false}},
     false},
    {"buffers moving by less than a strip",
     {{0, kIn, kOut, false},
      {0, kIn + 64, kOut + 64, false},
      {0.04, kIn, kOut, false},
      {0.04, kIn + 64, kOut + 64, false}},
     false},
    {"two updates at once", {{0, kIn, kOut, false}, {0.04, kIn, kOut, true}}, true},
};

TEST(StripWatch, TellsStripsFromFrames) {
    for (const WatchCase& c : kWatchCases) {
        SCOPED_TRACE(c.text);
        // A fresh state for each row, as seesStrips carries what it learns from one update to the
        // next in it.
        StripWatch watch;
        bool seen = false;
        for (const Update& u : c.updates) {
            seen = seesStrips(&watch, u.time, u.source, u.destination, kStrip, u.overlapped);
        }
        EXPECT_EQ(seen, c.strips);
    }
}

}  // namespace
