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
    SourceInfo info_;
};
