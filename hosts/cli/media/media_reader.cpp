#include "hosts/cli/media/media_reader.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "hosts/cli/media/bgra_developer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// The frame rate of an image sequence, for its demuxer.
AVDictionary* demuxerOptions(FrameRate rate) {
    AVDictionary* options = nullptr;
    if (rate.numerator > 0 && rate.denominator > 0) {
        const std::string text =
            std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
        av_dict_set(&options, "framerate", text.c_str(), 0);
    }
    return options;
}

// Counts the stream's packets with a time in [from, to) in a separate pass, when the container
// does not say how many frames it holds or only part of the clip is read; each packet of a
// video stream is one frame.
int64_t countPackets(const std::string& path, const AVInputFormat* input, FrameRate rate,
                     int stream, int64_t from, int64_t to) {
    AVFormatContext* format = nullptr;
    AVDictionary* options = demuxerOptions(rate);
    const int opened = avformat_open_input(&format, path.c_str(), input, &options);
    av_dict_free(&options);
    if (opened < 0) return 0;
    int64_t count = 0;
    AVPacket* packet = av_packet_alloc();
    if (packet != nullptr) {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (at == AV_NOPTS_VALUE || (at >= from && at < to)) ++count;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return count;
}

// How long a clip's header says its video lasts: the stream's duration, or Matroska's DURATION
// tag, or the file's when the video is its only stream. 0 when nothing says.
double announcedSeconds(const AVFormatContext* format, const AVStream* stream) {
    if (stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0)) {
        int hours = 0, minutes = 0;
        double rest = 0;
        if (std::sscanf(tag->value, "%d:%d:%lf", &hours, &minutes, &rest) == 3) {
            return hours * 3600.0 + minutes * 60.0 + rest;
        }
        return 0;
    }
    if (format->nb_streams == 1 && format->duration > 0) {
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    return 0;
}

// The frames a clip's container states it holds: the stream's count (an MP4's index, an AVI's
// header) or the count that Matroska's statistics tags keep. 0 when it does not say: a duration
// at a frame rate is only an estimate, and wrong for a clip of variable frame rate.
int64_t statedFrames(const AVStream* stream) {
    if (stream->nb_frames > 0) return stream->nb_frames;
    // The tag's name may carry its language: NUMBER_OF_FRAMES-eng.
    const AVDictionaryEntry* tag =
        av_dict_get(stream->metadata, "NUMBER_OF_FRAMES", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (tag == nullptr) return 0;
    char* end = nullptr;
    const long long count = std::strtoll(tag->value, &end, 10);
    return end != tag->value && *end == '\0' && count > 0 ? count : 0;
}

// The matrix of a YUV picture that does not name its own, as players assume it: JPEG's is
// BT.601 by definition; other pictures are BT.709 from HD sizes up (720p's width, or more lines
// than PAL's 576) and BT.601 below.
AVColorSpace assumedMatrix(AVPixelFormat format, int width, int height) {
    if (isJpegFormat(format)) return AVCOL_SPC_BT470BG;
    return width >= 1280 || height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

// FFmpeg's own VP8 and VP9 decoders leave out the alpha that WebM carries beside the picture;
// libvpx's decode it.
const AVCodec* alphaDecoder(const AVStream* stream, const AVCodec* chosen) {
    const AVDictionaryEntry* mode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    if (mode == nullptr || std::string_view(mode->value) != "1") return chosen;
    const char* name = stream->codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                       : stream->codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                       : nullptr;
    const AVCodec* withAlpha = name != nullptr ? avcodec_find_decoder_by_name(name) : nullptr;
    return withAlpha != nullptr ? withAlpha : chosen;
}

// MP4 and MOV usually keep their index at the end, which a pipe cannot reach in time.
const char* pipedIndexHint(const AVFormatContext* format) {
    const bool piped = format->pb != nullptr && (format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0;
    if (!piped || std::string_view(format->iformat->name).find("mp4") == std::string_view::npos) {
        return "";
    }
    return " (an MP4 or MOV read from a pipe needs its index at its start: give the file's name, "
           "or write it with ffmpeg's -movflags +faststart)";
}

int64_t secondsToMicroseconds(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE));
}

}  // namespace

MediaReader::~MediaReader() {
    decoder_.reset();
    if (format_ != nullptr) avformat_close_input(&format_);
}

Status MediaReader::open(const std::string& path, const ReadOptions& options) {
    path_ = path;
    const AVInputFormat* input = nullptr;
    const AVCodec* codec = nullptr;
    Status status = openInput(options, &input);
    if (status.ok) status = findVideoStream(&codec);
    if (status.ok) status = openDecoder(codec);
    if (status.ok) {
        describeSource(options);
        setWindow(options);
        status = countFrames(options, input);
    }
    return status;
}

const char* MediaReader::name() const {
    return path_ == "-" ? "standard input" : path_.c_str();
}

std::string MediaReader::url() const {
    return path_ == "-" ? "pipe:0" : path_;
}

// The container, by the name given or probed, with the rate of an image sequence.
Status MediaReader::openInput(const ReadOptions& options, const AVInputFormat** input) {
    if (!options.format.empty()) {
        *input = av_find_input_format(options.format.c_str());
        if (*input == nullptr) {
            return failure("--input-format '%s': this FFmpeg has no such input format",
                           options.format.c_str());
        }
    }
    AVDictionary* demuxing = demuxerOptions(options.rate);
    const int error = avformat_open_input(&format_, url().c_str(), *input, &demuxing);
    // A demuxer that took the rate leaves it out of the dictionary.
    const bool rateRefused = av_dict_get(demuxing, "framerate", nullptr, 0) != nullptr;
    av_dict_free(&demuxing);
    if (error < 0) return failure("cannot open '%s': %s", name(), avErrorText(error).c_str());
    if (rateRefused) {
        return failure(
            "--rate sets the rate of an image sequence, raw BGRA input and the test pattern; "
            "'%s' keeps its own",
            name());
    }
    return Status::success();
}

// The streams probed, and the best video stream with its decoder and a frame size in bounds.
Status MediaReader::findVideoStream(const AVCodec** codec) {
    // Probing decodes a frame too: it is held to the same bound on its size.
    std::vector<AVDictionary*> probeOptions(format_->nb_streams, nullptr);
    for (AVDictionary*& o : probeOptions) {
        av_dict_set_int(&o, "max_pixels", int64_t{kMaxFrameSide} * kMaxFrameSide, 0);
    }
    const int error = avformat_find_stream_info(format_, probeOptions.data());
    for (AVDictionary*& o : probeOptions) av_dict_free(&o);
    if (error < 0) {
        return failure("'%s' cannot be read as video: %s", name(), avErrorText(error).c_str());
    }
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (stream_ < 0 || *codec == nullptr) {
        return failure("'%s' has no video or picture that can be decoded", name());
    }
    const AVStream* stream = format_->streams[stream_];
    *codec = alphaDecoder(stream, *codec);
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        // FFmpeg gives no size both for a damaged header and for a picture too large for it.
        return failure(
            "'%s' gives no frame size: it is damaged or cut short, or too large to decode", name());
    }
    return checkFrameSize(parameters->width, parameters->height, name());
}

Status MediaReader::openDecoder(const AVCodec* codec) {
    const AVStream* stream = format_->streams[stream_];
    decoder_.reset(avcodec_alloc_context3(codec));
    decoded_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !decoded_ || !packet_) return failure("out of memory opening '%s'", name());
    int error = avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
    if (error >= 0) {
        decoder_->thread_count = 0;  // as many as the machine has
        decoder_->pkt_timebase = stream->time_base;
        // A corrupt header must not make the decoder allocate more than one frame may hold.
        decoder_->max_pixels = int64_t{kMaxFrameSide} * kMaxFrameSide;
        error = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (error < 0) {
        return failure("cannot decode '%s' (%s): %s", name(), codec->name,
                       avErrorText(error).c_str());
    }
    return Status::success();
}

// What the frames will be: their size, rate, shape, clock, alpha and colour tags.
void MediaReader::describeSource(const ReadOptions& options) {
    AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* parameters = stream->codecpar;
    turnFrom(options);
    const bool across = orientation_.transpose;  // the frames' sides are the picture's turned
    info_.width = options.width > 0 ? options.width
                  : across          ? parameters->height
                                    : parameters->width;
    info_.height = options.height > 0 ? options.height
                   : across           ? parameters->width
                                      : parameters->height;
    const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) info_.rate = {rate.num, rate.den};
    // A frame scaled to another size keeps its picture's shape: the pixels change theirs.
    const AVRational aspect = av_guess_sample_aspect_ratio(format_, stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0) {
        const AVRational turned = across ? av_inv_q(aspect) : aspect;
        const int storedWidth = across ? info_.height : info_.width;
        const int storedHeight = across ? info_.width : info_.height;
        AVRational shape = av_mul_q(
            turned, AVRational{parameters->width * storedHeight, parameters->height * storedWidth});
        av_reduce(&shape.num, &shape.den, shape.num, shape.den, INT32_MAX);
        info_.pixelAspectNum = shape.num;
        info_.pixelAspectDen = shape.den;
    }
    info_.timeBaseNum = stream->time_base.num;
    info_.timeBaseDen = stream->time_base.den;
    const auto pixelFormat = static_cast<AVPixelFormat>(parameters->format);
    info_.yuv = isYuv(pixelFormat);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(pixelFormat);
    info_.alpha = (layout != nullptr && (layout->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) ||
                  av_dict_get(stream->metadata, "alpha_mode", nullptr, 0) != nullptr;
    info_.depth = layout != nullptr ? layout->comp[0].depth : 8;
    info_.colour.matrix = parameters->color_space;
    if (info_.yuv && parameters->color_space == AVCOL_SPC_UNSPECIFIED) {
        info_.colour.matrix = assumedMatrix(pixelFormat, parameters->width, parameters->height);
    }
    info_.colour.range = isJpegFormat(pixelFormat) ? AVCOL_RANGE_JPEG : parameters->color_range;
    info_.colour.primaries = parameters->color_primaries;
    info_.colour.transfer = parameters->color_trc;
}

// The rotation the stream's display matrix asks for, and the turn that makes its pictures
// upright when that is wanted.
void MediaReader::turnFrom(const ReadOptions& options) {
    const AVStream* stream = format_->streams[stream_];
    for (int i = 0; i < stream->nb_side_data; ++i) {
        const AVPacketSideData& data = stream->side_data[i];
        if (data.type != AV_PKT_DATA_DISPLAYMATRIX || data.size < 9 * sizeof(int32_t)) continue;
        int32_t matrix[9];
        std::memcpy(matrix, data.data, sizeof matrix);
        const Orientation turn = orientationOf(matrix, &info_.rotation);
        if (options.upright && !turn.upright()) {
            orientation_ = turn;
            info_.turnedUpright = true;
        }
    }
}

// The window on the container's clock, with a seek to its start (frames before it are decoded
// and dropped), and what the header announces for a clip read whole.
void MediaReader::setWindow(const ReadOptions& options) {
    AVStream* stream = format_->streams[stream_];
    const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    const int64_t clipStart = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    originUs_ = clipStart + secondsToMicroseconds(options.start);
    if (options.cut.frames > 0) {
        setCut(options.cut);
        return;
    }
    if (options.start > 0) {
        windowStart_ = av_rescale_q(originUs_, AV_TIME_BASE_Q, stream->time_base);
        av_seek_frame(format_, -1, originUs_, AVSEEK_FLAG_BACKWARD);
    }
    if (options.duration > 0) {
        endUs_ = originUs_ + secondsToMicroseconds(options.duration);
        windowEnd_ = av_rescale_q(endUs_, AV_TIME_BASE_Q, stream->time_base);
    }
    // What the header announces is the whole clip's, not the window's: a window is not checked.
    const bool window = options.start > 0 || options.duration > 0;
    announced_ = window ? 0 : statedFrames(stream);
    // The count of an MP4 cut without re-encoding holds the frames its edit list hides: a clip
    // whose last frame reaches the announced end is whole, whatever its count.
    if (announced_ > 0 && rate.num > 0 && rate.den > 0 && announcedSeconds(format_, stream) > 0) {
        const AVRational frameTime = av_inv_q(rate);
        const double seconds = announcedSeconds(format_, stream) - av_q2d(frameTime);
        const int64_t streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        announcedEnd_ = streamStart + static_cast<int64_t>(seconds / av_q2d(stream->time_base));
    }
}

// A cut by the stream's clock keeps the clip's times: the origin stays at the clip's start.
void MediaReader::setCut(const StreamCut& cut) {
    AVStream* stream = format_->streams[stream_];
    windowStart_ = cut.from;
    windowEnd_ = cut.to;
    if (cut.to != INT64_MAX) endUs_ = av_rescale_q(cut.to, stream->time_base, AV_TIME_BASE_Q);
    if (cut.seekTo != INT64_MIN) av_seek_frame(format_, stream_, cut.seekTo, AVSEEK_FLAG_BACKWARD);
}

// The frames of the clip or its window: the stream's count where it has one and the whole clip
// is read, else counted in a second pass. Counting reads the input a second time, which a pipe
// does not allow: its length stays unknown.
Status MediaReader::countFrames(const ReadOptions& options, const AVInputFormat* input) {
    if (options.cut.frames > 0) {
        info_.frameCount = options.cut.frames;
        return Status::success();
    }
    const AVStream* stream = format_->streams[stream_];
    const bool window = options.start > 0 || options.duration > 0;
    const bool readTwice =
        format_->pb == nullptr || (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    if (stream->nb_frames > 0 && !window) {
        info_.frameCount = stream->nb_frames;
    } else if (readTwice) {
        const int64_t counted =
            countPackets(url(), input, options.rate, stream_, windowStart_, windowEnd_);
        info_.frameCount = window ? counted : std::max<int64_t>(1, counted);
        if (info_.frameCount == 0 && options.duration > 0) {
            return failure("'%s' has no frame between %gs and %gs", name(), options.start,
                           options.start + options.duration);
        }
        if (info_.frameCount == 0) {
            return failure("'%s' has no frame from %gs on (--start)", name(), options.start);
        }
    }
    return Status::success();
}

CarriedStreams MediaReader::carried(PacketQueue* queue) {
    queue_ = queue;
    return CarriedStreams{format_, stream_, queue, originUs_, endUs_};
}

void MediaReader::pass(AVPacket* packet) {
    const AVStream* stream = format_->streams[packet->stream_index];
    const AVRational base = stream->time_base;
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (at != AV_NOPTS_VALUE) {
        // Whole packets inside the window: one that began before it would start before 0.
        const int64_t us = av_rescale_q(at, base, AV_TIME_BASE_Q);
        if (windowStart_ != INT64_MIN && us < originUs_) return;
        if (us >= endUs_) return;
    }
    const int64_t shift = av_rescale_q(originUs_, AV_TIME_BASE_Q, base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
    queue_->push(packet);
}

void MediaReader::passRestOfWindow() {
    if (queue_ == nullptr) return;
    // Sound and the like of the window may lie behind the last frame in the file; the muxer's
    // interleaving keeps them within a second or so of it.
    const int64_t stopUs = endUs_ + AV_TIME_BASE;
    while (av_read_frame(format_, packet_.get()) >= 0) {
        const AVStream* stream = format_->streams[packet_->stream_index];
        const int64_t at = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
        const bool past =
            at != AV_NOPTS_VALUE && av_rescale_q(at, stream->time_base, AV_TIME_BASE_Q) >= stopUs;
        if (packet_->stream_index != stream_) pass(packet_.get());
        av_packet_unref(packet_.get());
        if (past) return;
    }
}

Status MediaReader::read(Frame* frame, bool* end) {
    *end = false;
    for (;;) {
        if (ended_) {
            *end = true;
            return Status::success();
        }
        int error = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (error == 0) {
            const AVFrame* in = decoded_.get();
            int64_t pts = in->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                pts =
                    lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + std::max<int64_t>(1, lastDuration_);
            }
            if (pts < windowStart_) {
                av_frame_unref(decoded_.get());
                continue;
            }
            if (pts >= windowEnd_) {
                av_frame_unref(decoded_.get());
                ended_ = true;
                passRestOfWindow();
                continue;
            }
            // Encoders need times that grow; a repeated one moves on by a tick.
            if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
            lastPts_ = pts;
            lastDuration_ = in->pkt_duration;
            frame->pts =
                pts - av_rescale_q(originUs_, AV_TIME_BASE_Q, format_->streams[stream_]->time_base);
            frame->duration = in->pkt_duration;
            // Converted to BGRA on a render worker: this thread only decodes.
            auto picture = std::make_unique<DecodedPicture>();
            picture->frame.reset(av_frame_alloc());
            if (!picture->frame) return failure("out of memory decoding '%s'", path_.c_str());
            av_frame_move_ref(picture->frame.get(), decoded_.get());
            picture->index = framesRead_++;
            frame->picture = std::move(picture);
            return Status::success();
        }
        if (error == AVERROR_EOF) {
            *end = true;
            return endOfClip();
        }
        if (error != AVERROR(EAGAIN)) {
            Status damaged = skipDamaged(error);
            if (!damaged.ok) return damaged;
            // A decoder that is emptied gives its next frame or its end.
            if (draining_) continue;
        }
        if (draining_) return failure("'%s': the decoder stopped early", path_.c_str());
        error = av_read_frame(format_, packet_.get());
        if (error == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (error < 0) {
            return failure("'%s': reading failed after frame %" PRId64 ": %s%s", path_.c_str(),
                           framesRead_, avErrorText(error).c_str(), pipedIndexHint(format_));
        }
        if (packet_->stream_index == stream_) {
            error = avcodec_send_packet(decoder_.get(), packet_.get());
        } else if (queue_ != nullptr) {
            pass(packet_.get());
        }
        av_packet_unref(packet_.get());
        if (error < 0) {
            Status damaged = skipDamaged(error);
            if (!damaged.ok) return damaged;
        }
    }
}

// A packet or frame the decoder refuses (a damaged one, or the partial last packet of a cut
// file) is left out, as players do; the warning at the end counts them. Running out of memory
// is no damage.
Status MediaReader::skipDamaged(int error) {
    if (error == AVERROR(ENOMEM)) {
        return failure("'%s': out of memory decoding after frame %" PRId64, path_.c_str(),
                       framesRead_);
    }
    // A decoder that refuses everything it is given has nothing more to give.
    constexpr int64_t kMaxDamaged = 1000;
    if (++damaged_ > kMaxDamaged) {
        return failure("'%s': decoding failed after frame %" PRId64 ": %s", path_.c_str(),
                       framesRead_, avErrorText(error).c_str());
    }
    return Status::success();
}

// Whether the clip held what its container states: a clip cut short, or one with damaged
// packets, is a warning, and under --strict an error.
Status MediaReader::endOfClip() {
    if (framesRead_ == 0) return failure("'%s' holds no frame that decodes", path_.c_str());
    if (!warning_.empty()) return Status::success();
    const bool reachedEnd = announcedEnd_ != INT64_MAX && lastPts_ != AV_NOPTS_VALUE &&
                            lastPts_ + lastDuration_ >= announcedEnd_;
    Status problem;
    if (announced_ > framesRead_ && !reachedEnd) {
        problem =
            failure("'%s' ends early (damaged or cut short): decoding stopped at frame %" PRId64
                    " of the %" PRId64 " its header announces",
                    path_.c_str(), framesRead_, announced_);
    } else if (damaged_ > 0) {
        problem = failure("'%s' is damaged: %" PRId64
                          " of its packets did not decode and are "
                          "left out (%" PRId64 " frames rendered)",
                          path_.c_str(), damaged_, framesRead_);
    }
    if (problem.ok) return problem;
    if (strict_) return failure("%s (--strict)", problem.message.c_str());
    warning_ = problem.message;
    return Status::success();
}

std::unique_ptr<FrameStage> MediaReader::developer() {
    return std::make_unique<BgraDeveloper>(path_, info_, orientation_);
}
