// Encoding BGRA frames with FFmpeg's libraries, the format chosen by the output's extension (or
// by name): a still picture, an image sequence (a name with a %d number, counted from 0), MKV
// (FFV1, lossless, alpha kept), MP4 (H.264), MOV (ProRes 4444, alpha kept), WebM (VP9, alpha
// kept), GIF (a palette per frame), Y4M or whatever else FFmpeg can mux. Frames keep their
// timestamps; the input's other streams, metadata and rotation go along where the container
// holds them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/cli/media/encoder_choice.h"
#include "hosts/cli/media/encoder_packer.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/gif_palette.h"
#include "hosts/cli/media/stream_copy.h"
#include "hosts/cli/outputs/output_file.h"
#include "hosts/cli/pipeline/frame_sink.h"
#include "hosts/cli/pipeline/frame_source.h"

enum class OutputKind { Raw, Still, Sequence, Video, AudioOnly, Unknown };

// What the file name (or, for "-", the format name) asks for.
OutputKind classifyOutput(const std::string& path, const std::string& format = "");

// Can the container the name (or format) asks for record a display matrix (MP4 and MOV)?
bool recordsRotation(const std::string& path, const std::string& format = "");

// The refusal of an output of the AudioOnly kind.
Status refuseAudioOnly(const std::string& path);

struct WriteOptions {
    std::string format;  // the container by name; needed for "-"
    std::string codec;   // the video encoder by name, empty: the format's own choice
    int crf = -1;        // the encoder's constant rate factor, -1: the format's default
    int quality = -1;    // a fixed quantiser (qscale), -1: the format's default
    bool notes = true;   // say on standard error what cannot be kept
    std::vector<std::pair<std::string, std::string>> tags;  // into the container's metadata
};

// What goes along with a video from its input: the metadata (but the input's encoder), and the
// rotation and other display side data of the video stream, whose rotation in degrees it returns
// (0: none). Does the muxer record that rotation?
void copyMetadata(const AVDictionary* from, AVDictionary** to);
double copyDisplaySideData(const AVStream* from, AVStream* to);
bool recordsRotation(const AVOutputFormat* format);

class MediaWriter : public FrameSink {
  public:
    MediaWriter() = default;
    ~MediaWriter() override;
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Threads the encoder may use (0: as many as it likes). Before open.
    void setEncoderThreads(int threads) { encoderThreads_ = threads; }

    // "-" writes standard output. `carried` (may be null) brings the input's other streams and
    // its metadata.
    Status open(const std::string& path, const SourceInfo& info, const WriteOptions& options,
                const CarriedStreams* carried);
    Status write(const Frame& frame) override;
    Status finish() override;
    std::unique_ptr<FrameStage> packer() override;

  private:
    // The stages of open, in the order a frame travels through them.
    Status openTarget(const std::string& path, const WriteOptions& o);
    Status selectEncoder(const std::string& path, const SourceInfo& info, const WriteOptions& o,
                         EncoderChoice* choice);
    Status configureEncoder(const EncoderChoice& choice, const SourceInfo& info,
                            const WriteOptions& o, ColourChoice* colour);
    void setClock(const AVCodec* codec, const SourceInfo& info);
    Status openEncoder(const EncoderChoice& choice, const WriteOptions& o);
    Status openConverter(const ColourChoice& colour);
    Status carryStreams(const CarriedStreams* carried, const SourceInfo& info,
                        const WriteOptions& o);
    Status writeHeader();

    Status encode(AVFrame* frame);
    Status drain(bool flushing);

    std::string path_;
    OutputKind kind_ = OutputKind::Unknown;
    std::unique_ptr<OutputFile> output_;        // single files go through a temporary name
    std::unique_ptr<OutputSequence> sequence_;  // sequences through a temporary folder
    AVFormatContext* format_ = nullptr;
    CodecContextPtr encoder_;
    PackedShape shape_;                      // of the encoder's pictures
    std::unique_ptr<EncoderPacker> packer_;  // for frames that no worker packed
    EncoderPicture unpacked_;
    AvFramePtr bgra_;  // the frame as it is, for the GIF palette
    AvFramePtr paletted_;
    PacketPtr packet_;
    std::unique_ptr<GifPalette> palette_;
    StreamCopier streams_;
    AVStream* stream_ = nullptr;
    std::map<int64_t, int64_t> durations_;  // by pts, for encoders that leave them out
    int64_t defaultDuration_ = 1;
    AVRational frameTimeBase_{1, 25};   // of the frames' times
    int64_t lastPts_ = AV_NOPTS_VALUE;  // on the encoder's clock
    int width_ = 0;  // of the frames given; the encoded ones may be a pixel larger
    int height_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
    int64_t next_ = 0;
    int encoderThreads_ = 0;
};
