// Small helpers around FFmpeg's C interface: owners that free what FFmpeg allocates, error
// texts, and the one place that decides how much FFmpeg may print.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using AvFramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// Pictures of three components or more that are not RGB.
bool isYuv(AVPixelFormat format);
// JPEG's own pixel formats (yuvj420p and the like), full range whatever a frame says.
bool isJpegFormat(AVPixelFormat format);

// FFmpeg's text for an AVERROR code.
std::string avErrorText(int error);

// FFmpeg's own messages stay off the terminal: every failure is reported once, by us.
void silenceFfmpegLog();

// While one lives, FFmpeg's first error message is kept: an encoder or muxer that refuses its
// settings says why only in its log, and returns a bare error code.
class FfmpegErrorCatcher {
  public:
    FfmpegErrorCatcher();
    ~FfmpegErrorCatcher();
    FfmpegErrorCatcher(const FfmpegErrorCatcher&) = delete;
    FfmpegErrorCatcher& operator=(const FfmpegErrorCatcher&) = delete;

    // " (FFmpeg's words)", or "" when it said nothing.
    std::string reason() const;
};
