// The built-in animated test pattern, the input when none is given: scrolling colour bars, a
// square that crosses the picture over the clip, colour ramps and an alpha ramp at the bottom.
#pragma once

#include <cstdint>

#include "hosts/cli/pipeline/frame_source.h"

class TestPattern : public FrameSource {
  public:
    TestPattern(int width, int height, int64_t length, FrameRate rate);
    const SourceInfo& info() const override { return info_; }
    Status read(Frame* frame, bool* end) override;
    bool readAt(int64_t index, uint8_t* pixels) const override;
    bool skip(int64_t count) override {
        next_ += count;
        return true;
    }

  private:
    SourceInfo info_;
    int64_t next_ = 0;
};

// Draws frame `index` of a clip of `length` frames into pixels (width x height BGRA).
void drawTestPattern(uint8_t* pixels, int width, int height, int64_t index, int64_t length);
