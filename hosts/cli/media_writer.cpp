/*
 * Encodes BGRA frames into a still, a numbered sequence or a video, with the file name deciding
 * the container, encoder and pixel format. Opening prepares the encoder, the colour conversion and
 * the muxer, which writes to a temporary target. Each write converts one frame, numbers it and
 * passes on whatever packets the encoder has ready. Finishing empties the encoder, ends and closes
 * the file, and only then commits the result. The calls must come in that order, and a finish that
 * fails earlier returns before the commit.
 */
#include "hosts/cli/media_writer.h"

#include <strings.h>

#include <cstdio>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Ignores case, so "clip.MKV" matches ".mkv". The name must be longer than the extension: a file
// called just ".mkv" does not match.
bool hasExtension(const std::string& path, const char* extension) {
    const size_t n = std::char_traits<char>::length(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

const AVOutputFormat* guessFormat(const std::string& path) {
    return av_guess_format(nullptr, path.c_str(), nullptr);
}

bool isImageMuxer(const AVOutputFormat* format) {
    // Compared through a string_view so that the text is compared, not the pointers.
    return format != nullptr && std::string_view(format->name) == "image2";
}

bool isYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0 && d->nb_components >= 3;
}

// The encoder and pixel format for a file name, with the options that make it a good default.
struct EncoderChoice {
    const AVCodec* codec = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    const char* options = "";  // key=value:key=value for the encoder
    const char* missing = nullptr;
};

// A null codec or a pixel format of NONE means that no usable encoder was found; open then puts
// `missing` into its error message.
EncoderChoice chooseEncoder(const std::string& path, const AVOutputFormat* format, int width,
                            int height) {
    EncoderChoice choice;
    if (hasExtension(path, ".mkv")) {
        // FFV1 keeps BGRA as it is: lossless, alpha included; level 3 encodes slices in threads.
        choice.codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        choice.pixelFormat = AV_PIX_FMT_BGRA;
        // Sixteen slices keep many cores busy encoding and, later, decoding; small pictures
        // cannot be cut that finely and keep the encoder's default.
        choice.options =
            width >= 256 && height >= 256 ? "level=3:slicecrc=1:slices=16" : "level=3:slicecrc=1";
        choice.missing = "FFV1";
        return choice;
    }
    if (hasExtension(path, ".mp4") || hasExtension(path, ".m4v")) {
        choice.codec = avcodec_find_encoder_by_name("libx264");
        // 4:2:0 needs even sides; other sizes keep full chroma rather than lose a pixel row.
        const bool even = width % 2 == 0 && height % 2 == 0;
        // 1280x720 gets 4:2:0, while 1280x719 gets 4:4:4.
        choice.pixelFormat = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
        choice.options = "crf=18:preset=medium";
        choice.missing = "H.264 (libx264)";
        return choice;
    }
    // For image files the muxer is the same whatever the picture type, so the codec is guessed
    // from the name too: "frames%04d.png" leads to PNG.
    const AVCodecID id = av_guess_codec(format, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
    choice.codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    choice.missing = id == AV_CODEC_ID_NONE ? "a video" : avcodec_get_name(id);
    if (choice.codec != nullptr && choice.codec->pix_fmts != nullptr) {
        // The 1 says that the source has alpha, so formats that would drop it rank lower. An
        // encoder without a format list skips this, keeps NONE and is refused in open.
        choice.pixelFormat =
            avcodec_find_best_pix_fmt_of_list(choice.codec->pix_fmts, AV_PIX_FMT_BGRA, 1, nullptr);
    }
    return choice;
}

}  // namespace

OutputKind classifyOutput(const std::string& path) {
    if (hasExtension(path, ".bgra")) return OutputKind::Raw;
    const AVOutputFormat* format = guessFormat(path);
    if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE) return OutputKind::Unknown;
    if (isImageMuxer(format)) {
        // A number pattern makes the difference: "frames%04d.png" is a sequence, "photo.png" a
        // still.
        return av_filename_number_test(path.c_str()) ? OutputKind::Sequence : OutputKind::Still;
    }
    return OutputKind::Video;
}

// A writer dropped before finish, or after a failure, may still have its file open. Freeing the
// format context does not close it, so that is done first; after a normal finish pb is already
// null.
MediaWriter::~MediaWriter() {
    encoder_.reset();
    if (format_ != nullptr) {
        if (format_->pb != nullptr) avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
}

Status MediaWriter::open(const std::string& path, int width, int height, FrameRate rate) {
    path_ = path;
    const char* name = path.c_str();
    kind_ = classifyOutput(path);
    const AVOutputFormat* format = guessFormat(path);
    if (kind_ == OutputKind::Unknown || kind_ == OutputKind::Raw || format == nullptr) {
        return failure(
            "cannot tell a video or picture format from the name '%s' (try .mkv, "
            ".mp4, .png, .bgra or frames%%04d.png)",
            name);
    }
    // A still or a video is written under a temporary name, a sequence into a temporary folder.
    std::string target;
    if (kind_ == OutputKind::Sequence) {
        sequence_ = std::make_unique<OutputSequence>(path);
        if (!sequence_->ready().ok) return sequence_->ready();
        target = sequence_->temporaryPattern();
    } else {
        output_ = std::make_unique<OutputFile>(path);
        if (!output_->ready().ok) return output_->ready();
        target = output_->temporaryPath();
    }
    // The muxer is the one guessed from the final name and is passed in explicitly; the temporary
    // target only says where the bytes go.
    int error = avformat_alloc_output_context2(&format_, format, nullptr, target.c_str());
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());

    const EncoderChoice choice = chooseEncoder(path, format, width, height);
    if (choice.codec == nullptr || choice.pixelFormat == AV_PIX_FMT_NONE) {
        return failure("cannot write '%s': this FFmpeg has no %s encoder", name, choice.missing);
    }
    encoder_.reset(avcodec_alloc_context3(choice.codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    stream_ = avformat_new_stream(format_, nullptr);
    if (!encoder_ || !frame_ || !packet_ || stream_ == nullptr) {
        return failure("out of memory writing '%s'", name);
    }
    AVCodecContext* c = encoder_.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = choice.pixelFormat;
    // One tick is one frame: at 30000/1001 frames per second a tick is 1001/30000 s, so write can
    // use the plain frame number as the timestamp.
    c->time_base = AVRational{rate.denominator, rate.numerator};
    c->framerate = AVRational{rate.numerator, rate.denominator};
    // Frame threads (PNG, H.264) each hold frames of their own: at 3840x2160 they take hundreds
    // of megabytes more with one per core than with one, so they follow --jobs. Slice threads
    // (FFV1) share one frame and stay as many as the machine has.
    const bool framesPerThread = (choice.codec->capabilities &
                                  (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS)) != 0;
    c->thread_count = framesPerThread ? encoderThreads_ : 0;
    if (isYuv(choice.pixelFormat)) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    }
    // Encoders that take a fixed quantiser get a good one instead of a low default bit rate.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Such containers keep the codec's headers in their own header instead of in the packets. The
    // flag has to be set before the encoder is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, choice.options, "=", ":", 0);
    // Takes the entries it knows out of the dictionary and leaves the others, so the dictionary
    // has to be freed whether opening worked or not.
    error = avcodec_open2(c, choice.codec, &options);
    av_dict_free(&options);
    if (error < 0) {
        return failure("cannot encode '%s' with %s: %s", name, choice.codec->name,
                       avErrorText(error).c_str());
    }
    // Comes after opening the encoder, because that is when the codec's header data, which the
    // muxer needs, is produced.
    error = avcodec_parameters_from_context(stream_->codecpar, c);
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    // Only a request: writing the header may replace it with a time base that suits the container,
    // which is why drain converts the timestamps.
    stream_->time_base = c->time_base;

    frame_->format = c->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    // Allocates from the format and size set just above, so those must come first.
    error = av_frame_get_buffer(frame_.get(), 0);
    if (error < 0) return failure("out of memory writing '%s'", name);
    scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, c->pix_fmt,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return failure("cannot convert BGRA to %s for '%s'", av_get_pix_fmt_name(c->pix_fmt), name);
    }
    if (isYuv(c->pix_fmt)) {
        // From full-range BGRA to limited-range BT.709, matching the tags given to the encoder
        // above. Changing one without the other would make players show wrong colours.
        sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }

    // Muxers with the NOFILE flag, such as image2, open their files themselves, and pb stays null
    // for them.
    if ((format_->oformat->flags & AVFMT_NOFILE) == 0) {
        error = avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE);
        if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    }
    AVDictionary* muxerOptions = nullptr;
    // Lets image2 write to a plain name without a number pattern.
    if (kind_ == OutputKind::Still) av_dict_set(&muxerOptions, "update", "1", 0);
    // The muxer would otherwise start at 1; with 0, "frames%04d.png" begins at frames0000.png.
    if (kind_ == OutputKind::Sequence) av_dict_set(&muxerOptions, "start_number", "0", 0);
    error = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    headerWritten_ = true;
    return Status::success();
}

Status MediaWriter::write(const Frame& frame) {
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a buffer of its own in that case, so the scaling below cannot overwrite a picture
    // waiting to be encoded.
    int error = av_frame_make_writable(frame_.get());
    if (error < 0) return failure("out of memory writing '%s'", path_.c_str());
    const uint8_t* planes[4] = {frame.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame.rowBytes(), 0, 0, 0};
    // The scaler was built for the size given to open, so every frame must have that size.
    sws_scale(scaler_.get(), planes, strides, 0, frame.height, frame_->data, frame_->linesize);
    // Frames are numbered 0, 1, 2 and so on. After the last one, next_ is also the number of
    // frames, which finish passes to the sequence's commit.
    frame_->pts = next_++;
    error = avcodec_send_frame(encoder_.get(), frame_.get());
    if (error < 0) {
        return failure("cannot encode '%s': %s", path_.c_str(), avErrorText(error).c_str());
    }
    return drain(false);
}

Status MediaWriter::drain(bool flushing) {
    for (;;) {
        int error = avcodec_receive_packet(encoder_.get(), packet_.get());
        // While frames are still coming, EAGAIN just means that the encoder wants more input. When
        // flushing there is no more to give, so it falls through to the error below instead of
        // looping.
        if (error == AVERROR(EAGAIN) && !flushing) return Status::success();
        if (error == AVERROR_EOF) return Status::success();
        if (error < 0) {
            return failure("cannot encode '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
        // Each frame lasts one tick of the encoder's time base; some encoders leave the packet's
        // duration 0, and MP4 would then cut the last frame short (to nothing).
        if (packet_->duration == 0) packet_->duration = 1;
        // At 25 frames per second, with a stream time base of 1/12800, timestamp 3 becomes 1536
        // and a duration of 1 becomes 512. The duration has to be filled in before this, while it
        // still counts in encoder ticks.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // Takes over the packet's data and leaves packet_ blank, so it can be reused in the next
        // round without an unref.
        error = av_interleaved_write_frame(format_, packet_.get());
        if (error < 0) {
            return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
    }
}

Status MediaWriter::finish() {
    // A null frame marks the end of the input. The encoder then releases the packets it has held
    // back and accepts no further frames.
    int error = avcodec_send_frame(encoder_.get(), nullptr);
    if (error < 0)
        return failure("cannot encode '%s': %s", path_.c_str(), avErrorText(error).c_str());
    Status drained = drain(true);
    if (!drained.ok) return drained;
    // The trailer has to follow the last packet, so it waits until the encoder is empty.
    error = av_write_trailer(format_);
    if (error < 0)
        return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
    if (format_->pb != nullptr) {
        // Closing writes out what is still buffered, so a full disk may show up only here. Its
        // result is therefore checked before the commit.
        error = avio_closep(&format_->pb);
        if (error < 0) {
            return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
    }
    // open created either output_ or sequence_, never both, so a null output_ means a sequence.
    Status committed = output_ ? output_->commit() : sequence_->commit(next_);
    if (!committed.ok) return committed;
    finished_ = true;
    return Status::success();
}
