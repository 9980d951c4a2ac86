// Decoded pictures into BGRA frames, on the render workers: the picture a reader hands on with
// its frame, and the stage that converts it to the clip's size with its matrix and range, and
// turns it upright when the clip asks for that.
#pragma once

#include <string>
#include <vector>

#include "hosts/cli/convert/yuv_to_bgra.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/orientation.h"
#include "hosts/cli/pipeline/frame_source.h"

struct DecodedPicture : FramePicture {
    AvFramePtr frame;
    int64_t index = 0;  // of the frame in the clip, for messages
};

class BgraDeveloper : public FrameStage {
  public:
    // `path` names the clip in messages.
    BgraDeveloper(std::string path, const SourceInfo& info, Orientation turn)
        : path_(std::move(path)), info_(info), turn_(turn) {}

    // Converts frame->picture (a DecodedPicture) into frame->pixels and drops it.
    Status run(Frame* frame) override;

  private:
    // The picture into BGRA at its own size where the conversion of hosts/cli/convert can
    // make it (the common 8-bit formats), else by the scaler, which then also scales.
    Status convert(const AVFrame* in, int width, int height, uint8_t* bgra);

    std::string path_;
    SourceInfo info_;
    Orientation turn_;             // applied after the conversion
    std::vector<uint8_t> stored_;  // the picture as stored, when it is turned
    YuvToBgra fast_;
    ScalerPtr scaler_;
};
