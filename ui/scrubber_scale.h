// The frame scrubber's positions and the clip's frames 0..total - 1. A slider has 16-bit
// positions: a clip of more frames than that spreads them evenly over the positions.
#pragma once

#include <cstdint>

constexpr int32_t kScrubberPositions = 0xFFFF;  // the highest position a slider range holds

// The last frame of a clip of `total` frames; 0 for a clip that has none.
constexpr int32_t lastFrame(int32_t total) {
    return total > 0 ? total - 1 : 0;
}

constexpr int32_t scrubberMaximum(int32_t total) {
    return lastFrame(total) < kScrubberPositions ? lastFrame(total) : kScrubberPositions;
}

constexpr int32_t frameAtPosition(int32_t total, int32_t position) {
    const int32_t maximum = scrubberMaximum(total);
    if (position <= 0 || maximum == 0) return 0;
    if (position >= maximum) return lastFrame(total);
    return static_cast<int32_t>(int64_t{position} * lastFrame(total) / maximum);
}

// The first position whose frame is `frame` or a later one: a position's own frame comes back
// to that position.
constexpr int32_t positionOfFrame(int32_t total, int32_t frame) {
    const int32_t last = lastFrame(total);
    if (frame <= 0 || last == 0) return 0;
    if (frame >= last) return scrubberMaximum(total);
    return static_cast<int32_t>((int64_t{frame} * scrubberMaximum(total) + last - 1) / last);
}

// Step 0..8 of the animation: nine frames spread evenly from the first to the last.
constexpr int32_t animationFrame(int32_t total, int32_t step) {
    return static_cast<int32_t>(int64_t{lastFrame(total)} * step / 8);
}
