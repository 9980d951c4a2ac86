/*
 * Turns an input FFmpeg can demux and decode into BGRA pictures of one fixed size. Opening probes
 * the input, picks a video stream, prepares the decoder and settles size, rate and expected
 * length. Each read then feeds packets to the decoder until a picture comes out, which is scaled
 * into the caller's frame. The number of frames delivered is kept across reads and compared at the
 * end with the header's promise, so a short clip gives a warning or, in strict mode, a failure.
 * Opening must succeed before the first read, which uses the decoder unchecked.
 */
#include "hosts/cli/media_reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Counts the stream's packets in a separate pass when the container does not say how many
// frames it holds; each packet of a video stream is one frame.
int64_t countPackets(const std::string& path, int stream) {
    // Works on a demuxer of its own, so the reader's position in its own input does not move.
    // Packets are counted without being decoded, and an input that cannot be opened counts as 0.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    int64_t count = 0;
    AVPacket* packet = av_packet_alloc();
    if (packet != nullptr) {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) ++count;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return count;
}

// The frames a clip's header announces: the stream's frame count, else its duration (the
// stream's, or Matroska's DURATION tag, or the file's when the video is its only stream) at its
// frame rate. 0 when nothing says.
int64_t announcedFrames(const AVFormatContext* format, const AVStream* stream, AVRational rate) {
    // Sources are tried from most to least exact. An unset duration is negative in FFmpeg, so the
    // tests for > 0 skip it as well as 0.
    if (stream->nb_frames > 0) return stream->nb_frames;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    double seconds = 0;
    if (stream->duration > 0) {
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (const AVDictionaryEntry* tag =
                   av_dict_get(stream->metadata, "DURATION", nullptr, 0)) {
        int hours = 0, minutes = 0;
        double rest = 0;
        // A tag of "00:01:02.500" gives 62.5 seconds, which at 24 frames per second makes 1500
        // frames. A tag that does not parse leaves 0, and the file's duration is then not tried.
        if (std::sscanf(tag->value, "%d:%d:%lf", &hours, &minutes, &rest) == 3) {
            seconds = hours * 3600.0 + minutes * 60.0 + rest;
        }
    } else if (format->nb_streams == 1 && format->duration > 0) {
        // The container's duration is in AV_TIME_BASE units and covers its longest stream, so with
        // audio present it could promise more frames than the video has.
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    return seconds > 0 ? static_cast<int64_t>(seconds * av_q2d(rate) + 0.5) : 0;
}

// Grey formats have fewer than three components and BGRA carries the RGB flag, so both are turned
// away; yuv420p passes. Only formats that pass get a YUV matrix in convert.
bool isYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0 && d->nb_components >= 3;
}

}  // namespace

MediaReader::~MediaReader() {
    decoder_.reset();
    if (format_ != nullptr) avformat_close_input(&format_);
}

Status MediaReader::open(const std::string& path, int width, int height) {
    path_ = path;
    const char* name = path.c_str();
    int error = avformat_open_input(&format_, name, nullptr, nullptr);
    if (error < 0) return failure("cannot open '%s': %s", name, avErrorText(error).c_str());
    // Probing decodes a frame too: it is held to the same bound on its size.
    std::vector<AVDictionary*> probeOptions(format_->nb_streams, nullptr);
    // FFmpeg expects one dictionary per stream that exists at the time of the call. It may change
    // the dictionaries, and they stay ours to free, which happens before the error check so that a
    // failed probe does not leak them.
    for (AVDictionary*& options : probeOptions) {
        av_dict_set_int(&options, "max_pixels", int64_t{kMaxFrameSide} * kMaxFrameSide, 0);
    }
    error = avformat_find_stream_info(format_, probeOptions.data());
    for (AVDictionary*& options : probeOptions) av_dict_free(&options);
    if (error < 0) {
        return failure("'%s' cannot be read as video: %s", name, avErrorText(error).c_str());
    }
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) {
        return failure("'%s' has no video or picture that can be decoded", name);
    }
    AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        return failure("'%s' is damaged or cut short: its frame size cannot be read", name);
    }
    Status sized = checkFrameSize(parameters->width, parameters->height, name);
    if (!sized.ok) return sized;

    decoder_.reset(avcodec_alloc_context3(codec));
    decoded_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !decoded_ || !packet_) return failure("out of memory opening '%s'", name);
    error = avcodec_parameters_to_context(decoder_.get(), parameters);
    if (error >= 0) {
        decoder_->thread_count = 0;  // as many as the machine has
        // A corrupt header must not make the decoder allocate more than one frame may hold.
        decoder_->max_pixels = int64_t{kMaxFrameSide} * kMaxFrameSide;
        error = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    // Catches a failure of either step above, since the decoder is opened only when copying the
    // parameters worked.
    if (error < 0) {
        return failure("cannot decode '%s' (%s): %s", name, codec->name,
                       avErrorText(error).c_str());
    }

    // Each side falls back on its own: a 1920x1080 input opened with width 960 and height 0
    // becomes 960x1080, with no regard to its proportions.
    info_.width = width > 0 ? width : parameters->width;
    info_.height = height > 0 ? height : parameters->height;
    const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) info_.rate = {rate.num, rate.den};
    announced_ = announcedFrames(format_, stream, rate);
    // A count from a duration gets one frame of slack, for durations that round up.
    announcedSlack_ = stream->nb_frames > 0 ? 0 : 1;
    // Counting reads the input a second time, which a pipe does not allow: its length stays
    // unknown.
    const bool readTwice =
        format_->pb == nullptr || (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    if (stream->nb_frames > 0) {
        info_.frameCount = stream->nb_frames;
    } else if (readTwice) {
        // At least 1, even when the counting pass finds nothing. This count is only reported
        // through info_; the check for a cut file uses announced_.
        info_.frameCount = std::max<int64_t>(1, countPackets(path, stream_));
    }
    return Status::success();
}

Status MediaReader::read(Frame* frame, bool* end) {
    *end = false;
    for (;;) {
        // The decoder is asked for a picture before it is given more input, because one packet may
        // yield several pictures or none. Packets are read only once it answers EAGAIN.
        int error = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (error == 0) {
            Status converted = convert(frame);
            av_frame_unref(decoded_.get());
            if (converted.ok) ++framesRead_;
            return converted;
        }
        if (error == AVERROR_EOF) {
            *end = true;
            if (framesRead_ == 0) return failure("'%s' holds no frame that decodes", path_.c_str());
            // With 51 frames announced from a duration, 50 decoded frames pass (51 > 50 + 1 is
            // false) and 49 are reported. An unknown length is 0 and never triggers this. The test
            // on warning_ keeps the first message if read is called again after the end.
            if (announced_ > framesRead_ + announcedSlack_ && warning_.empty()) {
                const Status cut = failure(
                    "'%s' ends early (damaged or cut short): decoding stopped at frame %" PRId64
                    " of the %" PRId64 " its header announces",
                    path_.c_str(), framesRead_, announced_);
                if (strict_) return failure("%s (--strict)", cut.message.c_str());
                warning_ = cut.message;
            }
            return Status::success();
        }
        if (error != AVERROR(EAGAIN)) {
            return failure("'%s': decoding failed after frame %" PRId64 ": %s", path_.c_str(),
                           framesRead_, avErrorText(error).c_str());
        }
        // Once drained, the decoder should give pictures or the end. Without this return, a
        // decoder still asking for input would loop here forever, as the demuxer has no more to
        // give.
        if (draining_) return failure("'%s': the decoder stopped early", path_.c_str());
        error = av_read_frame(format_, packet_.get());
        if (error == AVERROR_EOF) {
            draining_ = true;
            // A null packet tells the decoder that the input is over, so it hands out the pictures
            // it still holds back before it reports the end.
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (error < 0) {
            return failure("'%s': reading failed after frame %" PRId64 ": %s", path_.c_str(),
                           framesRead_, avErrorText(error).c_str());
        }
        if (packet_->stream_index == stream_)
            error = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (error < 0) {
            return failure("'%s': decoding failed after frame %" PRId64 ": %s", path_.c_str(),
                           framesRead_, avErrorText(error).c_str());
        }
    }
}

Status MediaReader::convert(Frame* frame) {
    const AVFrame* in = decoded_.get();
    const auto format = static_cast<AVPixelFormat>(in->format);
    // The size checked in open came from the header; a decoded picture can differ from it, so each
    // one is checked again before scaling.
    if (!checkFrameSize(in->width, in->height, path_.c_str()).ok || format == AV_PIX_FMT_NONE) {
        return failure("'%s': frame %" PRId64 " has no usable picture", path_.c_str(), framesRead_);
    }
    // Frames that change size on the way are scaled to the clip's size.
    scaler_.reset(sws_getCachedContext(scaler_.release(), in->width, in->height, format,
                                       info_.width, info_.height, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr));
    if (!scaler_) {
        return failure("'%s': cannot convert %s pictures to BGRA", path_.c_str(),
                       av_get_pix_fmt_name(format));
    }
    // Set for every picture, because the scaler may have just been rebuilt and the colour tags may
    // change within a clip. The source is passed as full range only when tagged so; the output is
    // full range, and 1 << 16 is 1.0 in fixed point, leaving contrast and saturation alone.
    if (isYuv(format)) {
        const int space = in->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : in->colorspace;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(scaler_.get(), coefficients, in->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* planes[4] = {frame->pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame->rowBytes(), 0, 0, 0};
    // Writes info_.height rows straight into the caller's buffer, which must already have the size
    // that info() reports: nothing here resizes it.
    sws_scale(scaler_.get(), in->data, in->linesize, 0, in->height, planes, strides);
    return Status::success();
}
