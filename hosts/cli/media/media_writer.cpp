#include "hosts/cli/media/media_writer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool hasExtension(const std::string& path, const char* extension) {
    const size_t n = std::char_traits<char>::length(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

bool isStandardStream(const std::string& path) {
    return path == "-";
}

const AVOutputFormat* guessFormat(const std::string& path, const std::string& format) {
    if (!format.empty()) return av_guess_format(format.c_str(), nullptr, nullptr);
    if (isStandardStream(path)) return nullptr;
    return av_guess_format(nullptr, path.c_str(), nullptr);
}

bool isImageMuxer(const AVOutputFormat* format) {
    return format != nullptr && (std::string_view(format->name) == "image2" ||
                                 std::string_view(format->name) == "image2pipe");
}

// A name that FFmpeg opens as a URL of its own protocol (pipe:1, tcp:...) is not a file to
// replace through a temporary name.
bool isProtocolName(const std::string& path) {
    const char* protocol = avio_find_protocol_name(path.c_str());
    return protocol != nullptr && std::string_view(protocol) != "file";
}

}  // namespace

void copyMetadata(const AVDictionary* from, AVDictionary** to) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // The muxer names its own writer.
        if (strcasecmp(entry->key, "encoder") == 0) continue;
        av_dict_set(to, entry->key, entry->value, 0);
    }
}

// Muxers that record a display matrix (the MP4 family); the others drop it without a word.
constexpr std::string_view kRotatingMuxers[] = {"mov", "mp4", "ipod", "ismv",
                                                "3gp", "3g2", "psp",  "f4v"};

// The rotation of a phone clip: the display matrix of the video stream.
double copyDisplaySideData(const AVStream* from, AVStream* to) {
    double turn = 0;
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& data = from->side_data[i];
        if (data.type != AV_PKT_DATA_DISPLAYMATRIX) continue;
        uint8_t* copy = av_stream_new_side_data(to, data.type, data.size);
        if (copy != nullptr) std::memcpy(copy, data.data, data.size);
        if (data.size >= 9 * sizeof(int32_t)) {
            int32_t matrix[9];
            std::memcpy(matrix, data.data, sizeof(matrix));
            const double degrees = av_display_rotation_get(matrix);
            if (degrees == degrees) turn = degrees;  // NaN for a matrix that is no rotation
        }
    }
    return turn;
}

bool recordsRotation(const AVOutputFormat* format) {
    return std::find(std::begin(kRotatingMuxers), std::end(kRotatingMuxers), format->name) !=
           std::end(kRotatingMuxers);
}

namespace {

// What became of the rotation the input asks for, for the user.
void noteRotation(const SourceInfo& info, bool recorded, const char* name) {
    if (info.rotation == 0) return;
    if (info.turnedUpright) {
        std::fprintf(stderr,
                     "tinctor: note: the input is to be shown rotated (%g degrees): its pictures "
                     "are turned upright for '%s'%s\n",
                     info.rotation, name,
                     recorded ? " (--autorotate)"
                              : ", which cannot record the rotation (--no-autorotate keeps them "
                                "as stored)");
    } else if (!recorded) {
        std::fprintf(stderr,
                     "tinctor: note: the input is to be shown rotated (%g degrees), which '%s' "
                     "cannot record: its pictures play as stored (--no-autorotate; .mp4 and .mov "
                     "keep the rotation)\n",
                     info.rotation, name);
    }
}

// Muxers of sound alone; some of them name a video codec, for a cover picture.
constexpr const char* kAudioMuxers[] = {"mp3", "wav",  "flac",   "adts", "ac3",  "eac3", "opus",
                                        "oga", "aiff", "w64",    "wv",   "mp2",  "amr",  "au",
                                        "caf", "tta",  "truehd", "dts",  "spdif"};

bool isAudioOnly(const AVOutputFormat* format, const std::string& path) {
    if (format->video_codec == AV_CODEC_ID_NONE) return format->audio_codec != AV_CODEC_ID_NONE;
    for (const char* name : kAudioMuxers) {
        if (std::string_view(format->name) == name) return true;
    }
    return hasExtension(path, ".m4a") || hasExtension(path, ".ogg");
}

// The encoder's private options: its row's, x265's log level, --crf. On failure nothing is left
// to free.
Status encoderOptions(const EncoderChoice& choice, const WriteOptions& o, AVDictionary** options) {
    av_dict_parse_string(options, choice.options, "=", ":", 0);
    // x265 prints through a log of its own: it says as much as FFmpeg may.
    if (std::string_view(choice.codec->name) == "libx265") {
        const int level = av_log_get_level();
        const char* x265Level = level >= AV_LOG_INFO      ? "info"
                                : level >= AV_LOG_WARNING ? "warning"
                                : level >= AV_LOG_ERROR   ? "error"
                                                          : "none";
        av_dict_set(options, "x265-params", (std::string("log-level=") + x265Level).c_str(), 0);
    }
    if (o.crf >= 0) {
        if (!hasOption(choice.codec, "crf")) {
            av_dict_free(options);
            return failure("--crf: the %s encoder has no constant rate factor (try --quality)",
                           choice.codec->name);
        }
        av_dict_set_int(options, "crf", o.crf, 0);
    }
    return Status::success();
}

}  // namespace

Status refuseAudioOnly(const std::string& path) {
    return failure(
        "'%s' holds only sound; tinctor writes pictures and video (try .mkv or .mp4, which "
        "keep the sound too)",
        path.c_str());
}

bool recordsRotation(const std::string& path, const std::string& formatName) {
    const AVOutputFormat* format = guessFormat(path, formatName);
    return format != nullptr && recordsRotation(format);
}

OutputKind classifyOutput(const std::string& path, const std::string& formatName) {
    if (formatName.empty() ? hasExtension(path, ".bgra") : formatName == "bgra") {
        return OutputKind::Raw;
    }
    const AVOutputFormat* format = guessFormat(path, formatName);
    if (format == nullptr) return OutputKind::Unknown;
    if (isAudioOnly(format, formatName.empty() ? path : std::string())) {
        return OutputKind::AudioOnly;
    }
    if (format->video_codec == AV_CODEC_ID_NONE) return OutputKind::Unknown;
    if (isImageMuxer(format)) {
        if (isStandardStream(path) || std::string_view(format->name) == "image2pipe") {
            return OutputKind::Video;
        }
        return av_filename_number_test(path.c_str()) ? OutputKind::Sequence : OutputKind::Still;
    }
    return OutputKind::Video;
}

MediaWriter::~MediaWriter() {
    encoder_.reset();
    if (format_ != nullptr) {
        if (format_->pb != nullptr && (format_->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

Status MediaWriter::open(const std::string& path, const SourceInfo& info, const WriteOptions& o,
                         const CarriedStreams* carried) {
    EncoderChoice choice;
    ColourChoice colour;
    Status status = openTarget(path, o);
    if (status.ok) status = selectEncoder(path, info, o, &choice);
    if (status.ok) status = configureEncoder(choice, info, o, &colour);
    if (status.ok) status = openEncoder(choice, o);
    if (status.ok) status = openConverter(colour);
    if (status.ok) status = carryStreams(carried, info, o);
    if (status.ok) status = writeHeader();
    return status;
}

// The container, and where it is written: a still or a video file under a temporary name, a
// sequence into a temporary folder, standard output and other protocols as it comes.
Status MediaWriter::openTarget(const std::string& path, const WriteOptions& o) {
    path_ = isStandardStream(path) ? "standard output" : path;
    const char* name = path_.c_str();
    kind_ = classifyOutput(path, o.format);
    const AVOutputFormat* format = guessFormat(path, o.format);
    if (kind_ == OutputKind::Unknown || kind_ == OutputKind::Raw || format == nullptr) {
        if (!o.format.empty()) {
            return failure("--format '%s': this FFmpeg has no such video format", o.format.c_str());
        }
        if (isStandardStream(path)) {
            return failure(
                "-o -: standard output needs its format, given with --format (for "
                "example nut, matroska or bgra)");
        }
        return failure(
            "cannot tell a video or picture format from the name '%s' (try .mkv, "
            ".mp4, .png, .bgra or frames%%04d.png)",
            name);
    }
    if (kind_ == OutputKind::AudioOnly) return refuseAudioOnly(path_);
    std::string target = isStandardStream(path) ? "pipe:1" : path;
    if (kind_ == OutputKind::Sequence) {
        sequence_ = std::make_unique<OutputSequence>(path);
        if (!sequence_->ready().ok) return sequence_->ready();
        target = sequence_->temporaryPattern();
    } else if (!isStandardStream(path) && !isProtocolName(path)) {
        output_ = std::make_unique<OutputFile>(path);
        if (!output_->ready().ok) return output_->ready();
        // As a file, whatever the name holds: a colon does not make it a protocol.
        target = "file:" + output_->temporaryPath();
    }
    // The context keeps the target as its url, which the header stage opens.
    const int error = avformat_alloc_output_context2(&format_, format, nullptr, target.c_str());
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    for (const auto& [key, value] : o.tags) {
        av_dict_set(&format_->metadata, key.c_str(), value.c_str(), 0);
    }
    return Status::success();
}

// The encoder --codec names or the container's own, and whether the container can hold it.
Status MediaWriter::selectEncoder(const std::string& path, const SourceInfo& info,
                                  const WriteOptions& o, EncoderChoice* choice) {
    const char* name = path_.c_str();
    const AVOutputFormat* format = format_->oformat;
    if (!o.codec.empty()) {
        const AVCodec* named = avcodec_find_encoder_by_name(o.codec.c_str());
        if (named == nullptr) {
            return failure(
                "--codec %s: this FFmpeg has no encoder of that name (ffmpeg -encoders "
                "lists them)",
                o.codec.c_str());
        }
        if (named->type != AVMEDIA_TYPE_VIDEO) {
            return failure("--codec %s: not a video encoder", o.codec.c_str());
        }
    }
    *choice = chooseEncoder(path, format, o.codec, info.width, info.height);
    if (choice->codec == nullptr || choice->pixelFormat == AV_PIX_FMT_NONE) {
        return failure("cannot write '%s': this FFmpeg has no %s encoder", name,
                       choice->missing.c_str());
    }
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(choice->pixelFormat);
    if (info.alpha && o.notes && (layout->flags & AV_PIX_FMT_FLAG_ALPHA) == 0) {
        std::fprintf(stderr,
                     "tinctor: note: '%s' (%s) holds no transparency: the alpha channel is left "
                     "out (.png, .mkv, .mov and .webm keep it)\n",
                     name, av_get_pix_fmt_name(choice->pixelFormat));
    }
    if (!o.codec.empty() &&
        avformat_query_codec(format, choice->codec->id, FF_COMPLIANCE_NORMAL) == 0) {
        return failure("--codec %s: '%s' (%s) cannot hold %s", o.codec.c_str(), name, format->name,
                       avcodec_get_name(choice->codec->id));
    }
    return Status::success();
}

// The encoder's picture (size, pixel format, shape, colour tags), its clock and its threads,
// and the video stream that carries it.
Status MediaWriter::configureEncoder(const EncoderChoice& choice, const SourceInfo& info,
                                     const WriteOptions& o, ColourChoice* colour) {
    const char* name = path_.c_str();
    width_ = info.width;
    height_ = info.height;
    // 4:2:0 and 4:2:2 need even sides for most encoders: an odd side is padded by repeating the
    // last row or column rather than changing the chroma layout.
    int width = width_, height = height_;
    if (isChromaHalved(choice.pixelFormat) && choice.pixelFormat != AV_PIX_FMT_YUVA420P) {
        width += width % 2;
        height += height % 2;
        if ((width != width_ || height != height_) && o.notes) {
            std::fprintf(stderr,
                         "tinctor: note: '%s' is written %dx%d: %s needs even sides, so the "
                         "last row or column is repeated\n",
                         name, width, height, av_get_pix_fmt_name(choice.pixelFormat));
        }
    }
    encoder_.reset(avcodec_alloc_context3(choice.codec));
    packet_.reset(av_packet_alloc());
    stream_ = avformat_new_stream(format_, nullptr);
    if (!encoder_ || !packet_ || stream_ == nullptr) {
        return failure("out of memory writing '%s'", name);
    }
    AVCodecContext* c = encoder_.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = choice.pixelFormat;
    setClock(choice.codec, info);
    // Frame threads (PNG, H.264) each hold frames of their own: at 3840x2160 they take hundreds
    // of megabytes more with one per core than with one, so they follow --jobs. Slice threads
    // (FFV1) share one frame and stay as many as the machine has.
    const bool framesPerThread = (choice.codec->capabilities &
                                  (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS)) != 0;
    c->thread_count = framesPerThread ? encoderThreads_ : 0;
    if (info.pixelAspectNum > 0 && info.pixelAspectDen > 0) {
        c->sample_aspect_ratio = AVRational{info.pixelAspectNum, info.pixelAspectDen};
    }
    *colour =
        chooseColour(choice.pixelFormat, info, tagsAreKept(format_->oformat, choice.codec->id),
                     fullRangeIsKept(choice.codec->id));
    if (isYuv(choice.pixelFormat)) {
        c->colorspace = colour->matrix;
        c->color_primaries = colour->primaries;
        c->color_trc = colour->transfer;
        c->color_range = colour->range;
    } else if (tagsAreKept(format_->oformat, choice.codec->id) &&
               choice.pixelFormat != AV_PIX_FMT_PAL8) {
        // RGB as it came from the source's pictures: their primaries and transfer still hold.
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
        const ColourTags& tags = info.colour;
        c->color_primaries = tags.primaries != 0 ? static_cast<AVColorPrimaries>(tags.primaries)
                                                 : AVCOL_PRI_UNSPECIFIED;
        c->color_trc = tags.transfer != 0
                           ? static_cast<AVColorTransferCharacteristic>(tags.transfer)
                           : AVCOL_TRC_UNSPECIFIED;
    }
    return Status::success();
}

// The encoder's clock: the frames' own where it can run on it, else the frame rate's (or the
// nearest rate the encoder supports).
void MediaWriter::setClock(const AVCodec* codec, const SourceInfo& info) {
    AVCodecContext* c = encoder_.get();
    const AVOutputFormat* format = format_->oformat;
    const FrameRate rate = info.rate;
    const AVRational frameTick{rate.denominator, rate.numerator};
    frameTimeBase_ =
        info.timeBaseDen > 0 ? AVRational{info.timeBaseNum, info.timeBaseDen} : frameTick;
    c->time_base = frameTimeBase_;
    c->framerate = AVRational{rate.numerator, rate.denominator};
    if (const AVRational* rates = codec->supported_framerates) {
        c->framerate = rates[av_find_nearest_q_idx(c->framerate, rates)];
        c->time_base = av_inv_q(c->framerate);
    } else if ((format->flags & AVFMT_NOTIMESTAMPS) != 0 ||
               std::string_view(format->name) == "yuv4mpegpipe" ||
               codec->id == AV_CODEC_ID_THEORA ||
               (hasSixteenBitClock(codec->id) &&
                (c->time_base.den > 65535 || c->time_base.num > 65535))) {
        // Y4M and Theora count frames, and take the clock for the frame rate.
        c->time_base = frameTick;
    }
    defaultDuration_ = std::max<int64_t>(1, av_rescale_q(1, frameTick, c->time_base));
}

// The encoder opened with its options, and the stream given its parameters.
Status MediaWriter::openEncoder(const EncoderChoice& choice, const WriteOptions& o) {
    const char* name = path_.c_str();
    AVCodecContext* c = encoder_.get();
    AVDictionary* options = nullptr;
    Status chosen = encoderOptions(choice, o, &options);
    if (!chosen.ok) return chosen;
    const bool quantised =
        std::string_view(choice.codec->name) != "prores_ks" && !hasOption(choice.codec, "crf");
    if (o.quality >= 0 || (quantised && o.codec.empty())) {
        // Encoders that take a fixed quantiser get a good one instead of a low default bit rate.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * (o.quality >= 0 ? o.quality : 2);
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = 0;
    {
        const FfmpegErrorCatcher catcher;
        error = avcodec_open2(c, choice.codec, &options);
        av_dict_free(&options);
        if (error < 0) {
            return failure("cannot encode '%s' with %s: %s%s", name, choice.codec->name,
                           avErrorText(error).c_str(), catcher.reason().c_str());
        }
    }
    error = avcodec_parameters_from_context(stream_->codecpar, c);
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    stream_->time_base = c->time_base;
    // HEVC tagged hvc1 (parameter sets in the header only), which QuickTime and Safari require.
    if (c->codec_id == AV_CODEC_ID_HEVC && recordsRotation(format_->oformat)) {
        stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    stream_->avg_frame_rate = c->framerate;
    stream_->sample_aspect_ratio = c->sample_aspect_ratio;
    return Status::success();
}

// What turns BGRA into the encoder's pictures: a palette for GIF, else the packer's conversion
// with the colours chosen (one for this thread, and one for each render worker).
Status MediaWriter::openConverter(const ColourChoice& colour) {
    const char* name = path_.c_str();
    const AVCodecContext* c = encoder_.get();
    if (c->pix_fmt == AV_PIX_FMT_PAL8) {
        palette_ = std::make_unique<GifPalette>();
        bgra_.reset(av_frame_alloc());
        paletted_.reset(av_frame_alloc());
        if (!bgra_ || !paletted_) return failure("out of memory writing '%s'", name);
        bgra_->format = AV_PIX_FMT_BGRA;
        bgra_->width = c->width;
        bgra_->height = c->height;
        if (av_frame_get_buffer(bgra_.get(), 0) < 0) {
            return failure("out of memory writing '%s'", name);
        }
        Status opened = palette_->open(c->width, c->height, c->time_base);
        if (!opened.ok) {
            return failure("cannot make the palette of '%s': %s", name, opened.message.c_str());
        }
        return Status::success();
    }
    shape_.format = c->pix_fmt;
    shape_.width = c->width;
    shape_.height = c->height;
    shape_.frameWidth = width_;
    shape_.frameHeight = height_;
    shape_.colour = colour;
    shape_.matrix = c->colorspace;
    shape_.range = c->color_range;
    shape_.primaries = c->color_primaries;
    shape_.transfer = c->color_trc;
    Status pooled = openPicturePool(&shape_, path_);
    if (!pooled.ok) return pooled;
    return EncoderPacker::open(shape_, path_, &packer_);
}

std::unique_ptr<FrameStage> MediaWriter::packer() {
    std::unique_ptr<EncoderPacker> packer;
    if (palette_ || !EncoderPacker::open(shape_, path_, &packer).ok) return nullptr;
    return packer;
}

// What goes along with the filtered video: the input's metadata and rotation, its chapters and
// its other streams.
Status MediaWriter::carryStreams(const CarriedStreams* carried, const SourceInfo& info,
                                 const WriteOptions& o) {
    if (carried == nullptr || carried->input == nullptr) return Status::success();
    const char* name = path_.c_str();
    copyMetadata(carried->input->metadata, &format_->metadata);
    const AVStream* video = carried->input->streams[carried->videoStream];
    copyMetadata(video->metadata, &stream_->metadata);
    // Pictures turned upright are shown as they are: a matrix or tag would turn them again.
    if (info.turnedUpright) {
        av_dict_set(&stream_->metadata, "rotate", nullptr, 0);
    } else {
        copyDisplaySideData(video, stream_);
    }
    if (o.notes) noteRotation(info, recordsRotation(format_->oformat), name);
    if (kind_ == OutputKind::Video && !copyChapters(*carried, format_)) {
        return failure("out of memory writing '%s'", name);
    }
    if (kind_ == OutputKind::Video && carried->queue != nullptr) {
        return streams_.open(*carried, format_, path_, o.notes ? stderr : nullptr);
    }
    return Status::success();
}

// The target opened, and the container's header written with the muxer's options.
Status MediaWriter::writeHeader() {
    const char* name = path_.c_str();
    if ((format_->oformat->flags & AVFMT_NOFILE) == 0) {
        const int error = avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE);
        if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    }
    AVDictionary* muxerOptions = nullptr;
    if (kind_ == OutputKind::Still) av_dict_set(&muxerOptions, "update", "1", 0);
    if (kind_ == OutputKind::Sequence) av_dict_set(&muxerOptions, "start_number", "0", 0);
    // MP4 and MOV go back to the start to write their index; into a pipe, where nothing can be
    // rewritten, they are written in fragments, each with its own.
    if (recordsRotation(format_->oformat) && format_->pb != nullptr &&
        (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
        av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const FfmpegErrorCatcher catcher;
    const int error = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (error < 0) {
        return failure("cannot write '%s': %s%s", name, avErrorText(error).c_str(),
                       catcher.reason().c_str());
    }
    headerWritten_ = true;
    return Status::success();
}

Status MediaWriter::write(const Frame& frame) {
    // Frames come on the source's clock; an encoder of a fixed frame rate runs on its own, where
    // each frame still needs a later tick than the one before.
    const AVRational clock = encoder_->time_base;
    int64_t pts = av_rescale_q(frame.pts, frameTimeBase_, clock);
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
    lastPts_ = pts;
    const int64_t duration =
        frame.duration > 0
            ? std::max<int64_t>(1, av_rescale_q(frame.duration, frameTimeBase_, clock))
            : defaultDuration_;
    durations_[pts] = duration;
    if (palette_) {
        if (av_frame_make_writable(bgra_.get()) < 0) {
            return failure("out of memory writing '%s'", path_.c_str());
        }
        for (int row = 0; row < frame.height; ++row) {
            std::memcpy(bgra_->data[0] + ptrdiff_t{row} * bgra_->linesize[0],
                        frame.pixels.data() + ptrdiff_t{row} * frame.rowBytes(),
                        static_cast<size_t>(frame.rowBytes()));
        }
        bgra_->pts = pts;
        Status pushed = palette_->push(bgra_.get());
        if (!pushed.ok) return pushed;
        while (palette_->pull(paletted_.get())) {
            Status encoded = encode(paletted_.get());
            av_frame_unref(paletted_.get());
            if (!encoded.ok) return encoded;
        }
        return streams_.write(false);
    }
    auto* packed = dynamic_cast<EncoderPicture*>(frame.picture.get());
    if (packed == nullptr) {
        // A frame that no worker packed.
        Status made = packer_->pack(frame, &unpacked_);
        if (!made.ok) return made;
        packed = &unpacked_;
    }
    AVFrame* f = packed->frame.get();
    f->pts = pts;
    f->pkt_duration = duration;
    Status encoded = encode(f);
    // The buffer goes back to the pool once the encoder is done with it too, for any packer.
    av_frame_unref(f);
    if (!encoded.ok) return encoded;
    return streams_.write(false);
}

Status MediaWriter::encode(AVFrame* frame) {
    const int error = avcodec_send_frame(encoder_.get(), frame);
    if (error < 0) {
        return failure("cannot encode '%s': %s", path_.c_str(), avErrorText(error).c_str());
    }
    return drain(frame == nullptr);
}

Status MediaWriter::drain(bool flushing) {
    for (;;) {
        int error = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (error == AVERROR(EAGAIN) && !flushing) return Status::success();
        if (error == AVERROR_EOF) return Status::success();
        if (error < 0) {
            return failure("cannot encode '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
        // Some encoders leave the packet's duration 0, and MP4 would then cut the last frame
        // short (to nothing): each packet lasts as long as its frame.
        const auto known = durations_.find(packet_->pts);
        if (packet_->duration == 0) {
            packet_->duration = known != durations_.end() ? known->second : defaultDuration_;
        }
        if (known != durations_.end()) durations_.erase(known);
        // Frames an encoder dropped leave entries behind; a few hundred are plenty for any delay.
        while (durations_.size() > 512) durations_.erase(durations_.begin());
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        error = av_interleaved_write_frame(format_, packet_.get());
        if (error < 0) {
            return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
        ++next_;
    }
}

Status MediaWriter::finish() {
    if (palette_) {
        Status pushed = palette_->push(nullptr);
        if (!pushed.ok) return pushed;
        while (palette_->pull(paletted_.get())) {
            Status encoded = encode(paletted_.get());
            av_frame_unref(paletted_.get());
            if (!encoded.ok) return encoded;
        }
    }
    Status drained = encode(nullptr);
    if (!drained.ok) return drained;
    Status carried = streams_.write(true);
    if (!carried.ok) return carried;
    int error = av_write_trailer(format_);
    if (error < 0)
        return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
    if (format_->pb != nullptr && (format_->oformat->flags & AVFMT_NOFILE) == 0) {
        error = avio_closep(&format_->pb);
        if (error < 0) {
            return failure("cannot write '%s': %s", path_.c_str(), avErrorText(error).c_str());
        }
    }
    Status committed = sequence_ ? sequence_->commit(next_)
                       : output_ ? output_->commit()
                                 : Status::success();
    if (!committed.ok) return committed;
    finished_ = true;
    return Status::success();
}
