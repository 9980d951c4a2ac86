// Where filtered frames go: an encoded file, an image sequence or a raw BGRA file. Frames
// arrive in order; finish completes the output, and a sink destroyed unfinished leaves none.
#pragma once

#include <memory>

#include "hosts/cli/pipeline/frame.h"
#include "hosts/common/status.h"

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual Status write(const Frame& frame) = 0;
    virtual Status finish() = 0;

    // A stage for one worker that packs a rendered frame's pixels into frame->picture, which
    // write then takes; null when write takes the pixels.
    virtual std::unique_ptr<FrameStage> packer() { return nullptr; }
};
