// Rendered BGRA frames into the encoder's pictures, on the render workers: the conversion to the
// encoder's pixel format with the output's colours, and the padding of sides the format cannot
// take as they are.
#pragma once

#include <string>
#include <vector>

#include "hosts/cli/convert/bgra_to_yuv.h"
#include "hosts/cli/media/encoder_choice.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/picture_pool.h"
#include "hosts/cli/pipeline/frame.h"

struct EncoderPicture : FramePicture {
    AvFramePtr frame;
};

// What every packer of one output makes: the encoder's pictures from frames of one size.
struct PackedShape {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;  // of the encoder's pictures: the frames', or a pixel more for even sides
    int height = 0;
    int frameWidth = 0;  // of the frames given
    int frameHeight = 0;
    ColourChoice colour;  // the conversion's matrix and range
    // The tags each picture carries: the encoder's.
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    // Where every packer of the output takes its pictures' buffers (openPicturePool).
    std::shared_ptr<PicturePool> pool;
};

// The pool of shape->format at the size the packers convert to.
Status openPicturePool(PackedShape* shape, const std::string& path);

class EncoderPacker : public FrameStage {
  public:
    // `path` names the output in messages.
    static Status open(const PackedShape& shape, const std::string& path,
                       std::unique_ptr<EncoderPacker>* packer);

    // frame->pixels into frame->picture (an EncoderPicture, reused while the encoder holds no
    // reference to it).
    Status run(Frame* frame) override;
    // The same into `picture`, for a frame that no worker packed.
    Status pack(const Frame& frame, EncoderPicture* picture);

  private:
    EncoderPacker(const PackedShape& shape, std::string path) : shape_(shape), path_(path) {}
    Status newPicture(AVFrame* picture) const;

    PackedShape shape_;
    std::string path_;
    // The conversion of hosts/cli/convert where it makes the encoder's format, else the scaler.
    BgraToYuv fast_;
    bool fastReady_ = false;
    ScalerPtr scaler_;
    int convertedWidth_ = 0;       // the frames' width, or one more where chroma covers pairs
    std::vector<uint8_t> padded_;  // a frame with its last column repeated, for that case
};
