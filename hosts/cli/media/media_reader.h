// Any still, image sequence or video that FFmpeg's libraries decode, as BGRA frames of one
// size (the first frame's, or the size asked for) with their own timestamps, optionally from a
// window of the clip; the input's other streams are handed on as packets.
#pragma once

#include <string>

#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/frame_index.h"
#include "hosts/cli/media/orientation.h"
#include "hosts/cli/media/stream_copy.h"
#include "hosts/cli/pipeline/frame_source.h"

// A cut by the video stream's own clock, frame-exact: the frames shown from `from` up to `to`
// (exclusive, in the stream's time base), decoded after a seek to `seekTo`. They keep the clip's
// times; `frames` is how many they are, as the caller counted them (0: no cut).
struct StreamCut {
    int64_t from = INT64_MIN;
    int64_t to = INT64_MAX;
    int64_t seekTo = INT64_MIN;  // INT64_MIN: decoding starts at the clip's start
    int64_t frames = 0;
};

struct ReadOptions {
    std::string format;  // the input's container by name, empty: probed
    int width = 0;       // 0 keeps the input's size; others scale every frame to them
    int height = 0;
    double start = 0;      // seconds from the clip's start
    double duration = 0;   // seconds, 0: to the end
    FrameRate rate{0, 0};  // of an image sequence; 0/0: its demuxer's default
    bool upright = false;  // turn the pictures as their display matrix says they are shown
    StreamCut cut;         // instead of start and duration
};

class MediaReader : public FrameSource {
  public:
    MediaReader() = default;
    ~MediaReader() override;
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // "-" reads standard input.
    Status open(const std::string& path, const ReadOptions& options);

    const SourceInfo& info() const override { return info_; }
    Status read(Frame* frame, bool* end) override;
    std::string warning() const override { return warning_; }
    std::unique_ptr<FrameStage> developer() override;

    // A clip that ends before the frames its container states (a damaged or cut file), or whose
    // packets do not all decode, is then an error instead of a warning.
    void setStrict(bool strict) { strict_ = strict; }

    // Where a window by time begins on the video stream's clock, INT64_MIN when it does not.
    int64_t windowStartPts() const { return windowStart_; }

    // The other streams' packets of the window go to `queue` as they are read, on the clip's
    // time line from the window's start.
    CarriedStreams carried(PacketQueue* queue);

    // Moves a clip read whole to frame `index`, counted as read() delivers them from 0: the next
    // read() gives that frame. The clip's frame index is read the first time. Fails for an input
    // that cannot seek (a pipe) and for frames whose packets carry no times.
    Status seekToFrame(int64_t index);

  private:
    // The stages of open, in the order a frame travels through them.
    Status openInput(const ReadOptions& options, const AVInputFormat** input);
    Status findVideoStream(const AVCodec** codec);
    Status openDecoder(const AVCodec* codec);
    void describeSource(const ReadOptions& options);
    void turnFrom(const ReadOptions& options);
    void setWindow(const ReadOptions& options);
    void setCut(const StreamCut& cut);
    Status countFrames(const ReadOptions& options, const AVInputFormat* input);
    const char* name() const;  // for messages: "standard input" for "-"
    std::string url() const;   // what FFmpeg opens: pipe:0 for "-"

    Status skipDamaged(int error);
    Status endOfClip();
    void pass(AVPacket* packet);
    void passRestOfWindow();

    std::string path_;
    AVFormatContext* format_ = nullptr;
    CodecContextPtr decoder_;
    AvFramePtr decoded_;
    PacketPtr packet_;
    PacketQueue* queue_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    bool ended_ = false;
    int64_t framesRead_ = 0;
    int64_t damaged_ = 0;              // packets and frames the decoder refused
    int64_t originUs_ = 0;             // the window's start on the container's clock
    int64_t windowStart_ = INT64_MIN;  // in the video stream's time base
    int64_t windowEnd_ = INT64_MAX;
    int64_t endUs_ = INT64_MAX;
    int64_t lastPts_ = AV_NOPTS_VALUE;  // of the last frame delivered, before the shift
    int64_t lastDuration_ = 0;
    int64_t announced_ = 0;             // frames the container states, 0 when it does not say
    int64_t announcedEnd_ = INT64_MAX;  // in the video stream's time base, less one frame
    bool strict_ = false;
    FrameIndex frameIndex_;  // of the whole clip, read when it is first sought in
    std::string warning_;
    Orientation orientation_;  // what turns the pictures upright, when asked to
    SourceInfo info_;
};
