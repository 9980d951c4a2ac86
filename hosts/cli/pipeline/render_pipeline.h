// The render loop: frames read in order, filtered on several workers at once (one filter
// instance each, set up once), and written in order. At most a few frames per worker are in
// flight, so memory stays bounded whatever the clip's length.
#pragma once

#include <cstdint>

#include "hosts/cli/pipeline/frame_sink.h"
#include "hosts/cli/pipeline/frame_source.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"
#include "params/param_block.h"

struct RenderPlan {
    const Module* module = nullptr;
    const ParamBlock* params = nullptr;
    FrameSource* source = nullptr;
    FrameSink* sink = nullptr;
    int64_t first = 0;          // input frames first..last are rendered
    int64_t last = INT64_MAX;   // inclusive
    int64_t partOffset = 0;     // part = input index + partOffset
    int32_t total = 1;          // the record's frame count
    bool totalUnknown = false;  // the input's length is not known, and no formula reads it
    int jobs = 1;  // threads: frames at once, and bands of each frame with what is left
    bool quiet = false;
};

// Does one frame of this size fit the memory that frames in flight may take? `what` names the
// file or option in the message.
Status checkFrameBudget(int width, int height, const char* what);

// *framesWritten (may be null) gets the number of frames that reached the sink.
Status runRenderPlan(const RenderPlan& plan, int64_t* framesWritten = nullptr);
