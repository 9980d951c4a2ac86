/*
 * Computes the pixels of an animated picture from the frame's index and the clip's length alone,
 * with no state carried from one frame to the next. The class wraps that drawing as a frame
 * source: sequential reads move a cursor, while reads by index leave it alone. Both go through
 * drawTestPattern, so a frame looks the same whichever way it is fetched.
 */
#include "hosts/cli/pipeline/test_pattern.h"

#include <vector>

namespace {

// Colour bars, left to right: white, yellow, cyan, green, magenta, red, blue, black (B, G, R).
constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

// Maps 0..extent-1 onto 0..255, rounding down. An extent of 1 gives 0, as the division would
// otherwise be by zero.
uint8_t ramp(int64_t position, int64_t extent) {
    return static_cast<uint8_t>(extent > 1 ? position * 255 / (extent - 1) : 0);
}

}  // namespace

TestPattern::TestPattern(int width, int height, int64_t length, FrameRate rate) {
    info_.width = width;
    info_.height = height;
    info_.frameCount = length;
    info_.rate = rate;
}

// The end is reported as success with *end set, leaving the frame and the cursor untouched.
// Timestamps count frames, so each lasts 1.
Status TestPattern::read(Frame* frame, bool* end) {
    *end = next_ >= info_.frameCount;
    if (*end) return Status::success();
    frame->pts = next_;
    frame->duration = 1;
    drawTestPattern(frame->pixels.data(), info_.width, info_.height, next_++, info_.frameCount);
    return Status::success();
}

// Does not touch next_, so render workers can fetch frames here while the reading thread advances
// the cursor.
bool TestPattern::readAt(int64_t index, uint8_t* pixels) const {
    if (index < 0 || index >= info_.frameCount) return false;
    drawTestPattern(pixels, info_.width, info_.height, index, info_.frameCount);
    return true;
}

void drawTestPattern(uint8_t* pixels, int width, int height, int64_t index, int64_t length) {
    const int64_t w = width, h = height;
    const int64_t barsEnd = h * 2 / 3;
    const int64_t alphaStart = h - h / 8;
    // At width 320, frame 25 of 50 scrolls by 160, so column 0 shows bar 4, magenta.
    const int64_t scroll = length > 0 ? index * w / length : 0;  // once across over the clip
    const int64_t side = h / 6 > 0 ? h / 6 : 1;
    // Frame 0 puts the square at the left edge and the last frame at the right edge: with width
    // 320 and side 40, squareX runs from 0 to 280.
    const int64_t squareX = length > 1 ? index * (w - side) / (length - 1) : 0;
    const int64_t squareY = barsEnd / 2 - side / 2;
    const uint8_t frameRamp = ramp(index, length);
    // Per column: its bar and its ramp value, so the pixel loop does no division.
    std::vector<uint8_t> bar(static_cast<size_t>(w)), columnRamp(static_cast<size_t>(w));
    for (int64_t x = 0; x < w; ++x) {
        // The modulo wraps columns pushed past the right edge back to the first bar, and keeps the
        // index within 0..7.
        bar[x] = static_cast<uint8_t>(((x + scroll) % w) * 8 / w);
        columnRamp[x] = ramp(x, w);
    }
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* p = pixels + y * w * 4;
        const uint8_t rowRamp = y < barsEnd ? 0 : ramp(y - barsEnd, h - barsEnd);
        const bool squareRow = y >= squareY && y < squareY + side;
        for (int64_t x = 0; x < w; ++x, p += 4) {
            if (y < barsEnd) {
                const uint8_t* colour = kBars[bar[x]];
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            } else {
                p[0] = rowRamp;
                p[1] = frameRamp;
                p[2] = columnRamp[x];
            }
            if (squareRow && x >= squareX && x < squareX + side) {
                // Inverts the colour only; alpha is set separately below.
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
            }
            // The last eighth of the rows fades from transparent at the left to opaque at the
            // right. Under 8 rows, h / 8 is 0 and the whole picture is opaque.
            p[3] = y >= alphaStart ? columnRamp[x] : 255;
        }
    }
}
