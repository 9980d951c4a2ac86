// Encoding BGRA frames with FFmpeg's libraries, the format chosen by the output's extension:
// a still picture, an image sequence (a name with a %d number, counted from 0), MKV (FFV1,
// lossless, alpha kept), MP4 (H.264 with libx264) or whatever else FFmpeg can mux.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/frame_sink.h"
#include "hosts/cli/frame_source.h"
#include "hosts/cli/output_file.h"

enum class OutputKind { Raw, Still, Sequence, Video, Unknown };

// What the file name asks for.
OutputKind classifyOutput(const std::string& path);

class MediaWriter : public FrameSink {
  public:
    MediaWriter() = default;
    ~MediaWriter() override;
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Threads the encoder may use (0: as many as it likes). Before open.
    void setEncoderThreads(int threads) { encoderThreads_ = threads; }

    Status open(const std::string& path, int width, int height, FrameRate rate);
    Status write(const Frame& frame) override;
    Status finish() override;

  private:
    Status drain(bool flushing);

    std::string path_;
    OutputKind kind_ = OutputKind::Unknown;
    std::unique_ptr<OutputFile> output_;        // single files go through a temporary name
    std::unique_ptr<OutputSequence> sequence_;  // sequences through a temporary folder
    AVFormatContext* format_ = nullptr;
    CodecContextPtr encoder_;
    AvFramePtr frame_;
    PacketPtr packet_;
    ScalerPtr scaler_;
    AVStream* stream_ = nullptr;
    bool headerWritten_ = false;
    bool finished_ = false;
    int64_t next_ = 0;
    int encoderThreads_ = 0;
};
