// One picture as the module sees it: BGRA, 4 bytes a pixel, rows from the top, no padding. Also
// the size limits every input and output is held to before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/status.h"

constexpr int kMaxFrameSide = 16384;  // width and height each at most this

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
    // When the frame is shown and for how long, in its source's time base; carried through the
    // filter to the output unchanged.
    int64_t pts = 0;
    int64_t duration = 0;  // 0 when unknown

    int rowBytes() const { return width * 4; }
    size_t byteCount() const { return static_cast<size_t>(width) * height * 4; }
    void allocate(int w, int h) {
        width = w;
        height = h;
        pixels.assign(byteCount(), 0);
    }
};

// A size that a frame may have: 1..kMaxFrameSide on each side. `what` names the file or option
// in the message.
Status checkFrameSize(int64_t width, int64_t height, const char* what);

// "WxH" as two numbers of digits only (not yet checked against the limits; a number too long
// for int64_t gives INT64_MAX).
bool parseFrameSize(const char* text, int64_t* width, int64_t* height);
