// One picture as the module sees it: BGRA, 4 bytes a pixel, rows from the top, no padding. Also
// the size limits every input and output is held to before anything is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/common/status.h"

constexpr int kMaxFrameSide = 16384;  // width and height each at most this

// A picture in the form a source or a sink keeps it beside the BGRA: a decoded picture not yet
// turned into BGRA, or an encoder's picture made from it. Each side knows its own kind.
class FramePicture {
  public:
    virtual ~FramePicture() = default;
};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
    // When the frame is shown and for how long, in its source's time base; carried through the
    // filter to the output unchanged.
    int64_t pts = 0;
    int64_t duration = 0;  // 0 when unknown
    // The source's picture before it is developed into `pixels`, or the sink's made from them.
    std::unique_ptr<FramePicture> picture;

    int rowBytes() const { return width * 4; }
    size_t byteCount() const { return static_cast<size_t>(width) * height * 4; }
    void allocate(int w, int h) {
        width = w;
        height = h;
        pixels.assign(byteCount(), 0);
    }
    // The size alone, for allocateOnce to allocate later.
    void setSize(int w, int h) {
        width = w;
        height = h;
    }
    void allocateOnce() {
        if (pixels.empty()) pixels.assign(byteCount(), 0);
    }
};

// Work that a source or a sink leaves to the render workers, which run many frames at once:
// developing a decoded picture into BGRA, or packing BGRA into an encoder's picture. Each
// worker has a stage of its own, so a stage keeps its state without locks.
class FrameStage {
  public:
    virtual ~FrameStage() = default;
    virtual Status run(Frame* frame) = 0;
};

// A size that a frame may have: 1..kMaxFrameSide on each side. `what` names the file or option
// in the message.
Status checkFrameSize(int64_t width, int64_t height, const char* what);

// "WxH" as two numbers of digits only (not yet checked against the limits; a number too long
// for int64_t gives INT64_MAX).
bool parseFrameSize(const char* text, int64_t* width, int64_t* height);
