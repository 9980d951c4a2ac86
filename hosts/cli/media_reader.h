// Any still, image sequence or video that FFmpeg's libraries decode, as BGRA frames of one
// size: the first frame's, or the size asked for.
#pragma once

#include <string>

#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/frame_source.h"

class MediaReader : public FrameSource {
  public:
    MediaReader() = default;
    ~MediaReader() override;
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // width and height 0 keep the input's size; others scale every frame to them.
    Status open(const std::string& path, int width, int height);

    const SourceInfo& info() const override { return info_; }
    Status read(Frame* frame, bool* end) override;
    std::string warning() const override { return warning_; }

    // A clip that ends before the frames its header announces (a damaged or cut file) is then an
    // error instead of a warning.
    void setStrict(bool strict) { strict_ = strict; }

  private:
    Status convert(Frame* frame);

    std::string path_;
    AVFormatContext* format_ = nullptr;
    CodecContextPtr decoder_;
    AvFramePtr decoded_;
    PacketPtr packet_;
    ScalerPtr scaler_;
    int stream_ = -1;
    bool draining_ = false;
    int64_t framesRead_ = 0;
    int64_t announced_ = 0;  // frames the header announces, 0 when it does not say
    int64_t announcedSlack_ = 0;
    bool strict_ = false;
    std::string warning_;
    SourceInfo info_;
};
