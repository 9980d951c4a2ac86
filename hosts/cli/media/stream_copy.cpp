/*
 * Carries the streams beside the filtered video into the output: copied, re-encoded, or left out
 * with a note. PacketQueue collects packets under a mutex; StreamCopier::open() routes input
 * streams to output streams, and write() sends the queued packets along those routes. Audio that
 * must change goes through AudioTranscoder (decode, resample, FIFO, encode), text subtitles
 * through SubtitleTranscoder. open() adds streams, so it must run before the muxer's header is
 * written, and write() after. The last write() must be a flushing one, or the tail of re-encoded
 * audio is lost.
 */
#include "hosts/cli/media/stream_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

void PacketQueue::push(const AVPacket* packet) {
    // The clone is made before the lock is taken, so the mutex is held just for the append.
    PacketPtr copy(av_packet_clone(packet));
    if (!copy) return;
    std::lock_guard lock(mutex_);
    packets_.push_back(std::move(copy));
}

std::vector<PacketPtr> PacketQueue::take() {
    std::lock_guard lock(mutex_);
    std::vector<PacketPtr> taken;
    // Swapping empties the queue in one short step; the caller then encodes and writes the packets
    // without holding up push().
    taken.swap(packets_);
    return taken;
}

namespace {

const char* mediaName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name != nullptr ? name : "unknown";
}

// Where the muxer cannot tell, a container with no default codec of the stream's kind (GIF's
// audio, Y4M's anything) holds none of that kind, and data streams stay out: a muxer that
// cannot say may refuse the whole file for one.
// Some muxers list a codec they then refuse when the header is written (MOV's Opus and FLAC,
// MP4's experimental FLAC), others list none (Ogg, MPEG-PS): a header written to memory with the
// stream alone tells.
bool headerAccepts(const AVOutputFormat* format, const AVCodecParameters* stream) {
    // Such a muxer does its own output and uses no AVIOContext, so a trial in memory would tell
    // nothing; the stream is taken as accepted.
    if ((format->flags & AVFMT_NOFILE) != 0) return true;
    AVFormatContext* trial = nullptr;
    if (avformat_alloc_output_context2(&trial, format, nullptr, nullptr) < 0) return true;
    bool accepted = false;
    AVStream* out = avformat_new_stream(trial, nullptr);
    if (out != nullptr && avcodec_parameters_copy(out->codecpar, stream) >= 0 &&
        avio_open_dyn_buf(&trial->pb) >= 0) {
        // A tag belongs to the container it came from and may be refused by another; 0 lets the
        // muxer choose its own. open() does the same for the real stream, so the trial matches it.
        out->codecpar->codec_tag = 0;
        // The log level is global to the process, so it is put back right after the one call.
        const int saved = av_log_get_level();
        av_log_set_level(AV_LOG_QUIET);  // the refusal is the answer, not a message
        accepted = avformat_write_header(trial, nullptr) >= 0;
        av_log_set_level(saved);
        uint8_t* bytes = nullptr;
        // Closing hands over the memory buffer, which the caller must free even when the header
        // was refused. It also frees the context behind pb, so the pointer is cleared before the
        // trial is freed.
        avio_close_dyn_buf(trial->pb, &bytes);
        av_free(bytes);
        trial->pb = nullptr;
    }
    avformat_free_context(trial);
    return accepted;
}

bool containerHolds(const AVOutputFormat* format, const AVCodecParameters* stream) {
    if (stream->codec_id == AV_CODEC_ID_NONE) return false;
    // The answer is 1 for yes, 0 for no and negative when the muxer has no way to tell. A yes is
    // still put to the trial header; a negative answer falls through to the container's default
    // codecs below.
    const int answer = avformat_query_codec(format, stream->codec_id, FF_COMPLIANCE_NORMAL);
    if (answer >= 0) return answer == 1 && headerAccepts(format, stream);
    switch (stream->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            return format->audio_codec != AV_CODEC_ID_NONE && headerAccepts(format, stream);
        case AVMEDIA_TYPE_SUBTITLE:
            return format->subtitle_codec != AV_CODEC_ID_NONE && headerAccepts(format, stream);
        default:
            return false;
    }
}

// In order of preference: textSubtitleEncoder() takes the first one the container accepts.
constexpr AVCodecID kTextSubtitles[] = {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_WEBVTT,
                                        AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS};

// For text subtitles the container cannot hold as they are: the encoder of its own text format,
// when there is one. Pictures (DVD, Blu-ray subtitles) cannot become text.
const AVCodec* textSubtitleEncoder(const AVOutputFormat* format, const AVCodecParameters* stream) {
    if (stream->codec_type != AVMEDIA_TYPE_SUBTITLE) return nullptr;
    const AVCodecDescriptor* source = avcodec_descriptor_get(stream->codec_id);
    if (source == nullptr || (source->props & AV_CODEC_PROP_TEXT_SUB) == 0) return nullptr;
    // Re-encoding starts by decoding, so an FFmpeg built without this decoder cannot convert the
    // stream.
    if (avcodec_find_decoder(stream->codec_id) == nullptr) return nullptr;
    // MP4 and MOV name no subtitle codec of their own, but hold mov_text.
    AVCodecID id = format->subtitle_codec;
    for (const AVCodecID text : kTextSubtitles) {
        // A format that names its own subtitle codec skips the search, and a match ends it on the
        // next round.
        if (id != AV_CODEC_ID_NONE) break;
        if (avformat_query_codec(format, text, FF_COMPLIANCE_NORMAL) == 1) id = text;
    }
    // If nothing was found, id is still AV_CODEC_ID_NONE, which has no descriptor, so the result
    // is null. A container whose own codec is a picture format is turned down here too.
    const AVCodecDescriptor* target = avcodec_descriptor_get(id);
    if (target == nullptr || (target->props & AV_CODEC_PROP_TEXT_SUB) == 0) return nullptr;
    return avcodec_find_encoder(id);
}

// "stream 1 (audio, aac)", or "stream 2 (data)" for a codec FFmpeg does not name.
std::string describeStream(unsigned index, const AVCodecParameters* p) {
    std::string text = "stream " + std::to_string(index) + " (" + mediaName(p->codec_type);
    if (p->codec_id != AV_CODEC_ID_NONE) text += std::string(", ") + avcodec_get_name(p->codec_id);
    return text + ")";
}

}  // namespace

// Decodes one audio stream and encodes it again in the output's codec, in frames of the
// encoder's size; the samples keep their place on the clip's time line.
class AudioTranscoder {
  public:
    ~AudioTranscoder() {
        swr_free(&resampler_);
        if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
    }

    // The decoder is opened first because the encoder's rate and layout are chosen from what it
    // reports; the resampler comes last, as it needs the settings of both. `out` stays the muxer's
    // and must outlive this object's use of it.
    Status open(const AVStream* in, AVStream* out, const AVCodec* codec, bool globalHeader) {
        const AVCodec* decoderCodec = avcodec_find_decoder(in->codecpar->codec_id);
        if (decoderCodec == nullptr) return failure("no decoder");
        decoder_.reset(avcodec_alloc_context3(decoderCodec));
        encoder_.reset(avcodec_alloc_context3(codec));
        frame_.reset(av_frame_alloc());
        converted_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!decoder_ || !encoder_ || !frame_ || !converted_ || !packet_) {
            return failure("out of memory");
        }
        int error = avcodec_parameters_to_context(decoder_.get(), in->codecpar);
        // Tells the decoder the unit of the packets' times, which it needs when it works out frame
        // timestamps.
        decoder_->pkt_timebase = in->time_base;
        if (error >= 0) error = avcodec_open2(decoder_.get(), decoderCodec, nullptr);
        if (error < 0) return failure("%s", avErrorText(error).c_str());

        AVCodecContext* e = encoder_.get();
        e->sample_rate = chooseRate(codec, decoder_->sample_rate);
        // The encoder's first listed format will do, whatever the source has, since the resampler
        // converts to it.
        e->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        if (chooseLayout(codec, decoder_->ch_layout, &e->ch_layout) < 0) {
            return failure("no channel layout");
        }
        // With one tick per sample, a pts is a sample count: a frame of 1024 samples moves it on
        // by 1024.
        e->time_base = AVRational{1, e->sample_rate};
        // 64 kbit/s a channel, counting at most six: stereo gets 128000, 5.1 gets 384000, and 7.1
        // gets 384000 as well.
        e->bit_rate = 64000 * std::min(e->ch_layout.nb_channels, 6);
        // Containers with this need keep the codec's setup data in their own header. The flag has
        // to be set before avcodec_open2(), which produces that data.
        if (globalHeader) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        error = avcodec_open2(e, codec, nullptr);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        error = avcodec_parameters_from_context(out->codecpar, e);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        // A wish only: the muxer may pick another time base when it writes its header, so
        // receive() rescales to the stream's actual one.
        out->time_base = e->time_base;
        stream_ = out;

        error = swr_alloc_set_opts2(&resampler_, &e->ch_layout, e->sample_fmt, e->sample_rate,
                                    &decoder_->ch_layout, decoder_->sample_fmt,
                                    decoder_->sample_rate, 0, nullptr);
        if (error >= 0) error = swr_init(resampler_);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        // Encoders that take frames of any length report 0; they are fed 1024 samples at a time.
        frameSize_ = e->frame_size > 0 ? e->frame_size : 1024;
        fifo_ = av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, frameSize_);
        if (fifo_ == nullptr) return failure("out of memory");
        inTimeBase_ = in->time_base;
        return Status::success();
    }

    // A packet of the input stream (nullptr at the end) in, encoded packets to the muxer out.
    Status send(const AVPacket* packet, AVFormatContext* muxer) {
        // A null packet puts the decoder into draining, and the loop below then gets the frames it
        // still holds, up to AVERROR_EOF.
        int error = avcodec_send_packet(decoder_.get(), packet);
        if (error < 0 && error != AVERROR_EOF) return Status::success();  // a damaged packet
        for (;;) {
            error = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
            if (error < 0) return Status::success();
            Status queued = resample(frame_.get());
            // resample() has put the samples into the FIFO or the resampler by now, so the decoded
            // frame can be let go before the next one is received.
            av_frame_unref(frame_.get());
            if (!queued.ok) return queued;
            Status encoded = encodeQueued(false, muxer);
            if (!encoded.ok) return encoded;
        }
        if (packet != nullptr) return Status::success();
        // The end is flushed in the order the samples travel: the resampler's remainder into the
        // FIFO, the FIFO's last short frame into the encoder, then the encoder's delayed packets
        // to the muxer. Another order would strand samples in an earlier stage.
        Status flushed = resample(nullptr);
        if (!flushed.ok) return flushed;
        Status encoded = encodeQueued(true, muxer);
        if (!encoded.ok) return encoded;
        return receive(nullptr, muxer);
    }

  private:
    // Picks the source's own rate if the encoder lists it, else the nearest; on a tie the earlier
    // entry stays. The list ends with 0. With 48000 and 24000 on offer, 44100 gives 48000, being
    // 3900 away against 20100. Without a list the source's rate is used, or 48000 if it is
    // unknown.
    static int chooseRate(const AVCodec* codec, int rate) {
        const int* rates = codec->supported_samplerates;
        if (rates == nullptr) return rate > 0 ? rate : 48000;
        int best = rates[0];
        for (const int* r = rates; *r != 0; ++r) {
            if (*r == rate) return rate;
            if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
        }
        return best;
    }

    // Tries the source's own layout, then stereo, then the encoder's first: a 5.1 source for an
    // encoder that lists mono and stereo becomes stereo, not mono. The list ends with an entry of
    // no channels. The result is negative if the copy fails.
    static int chooseLayout(const AVCodec* codec, const AVChannelLayout& source,
                            AVChannelLayout* out) {
        const AVChannelLayout* layouts = codec->ch_layouts;
        if (layouts == nullptr) {
            // A layout that only counts its channels gets the usual one of that count.
            if (source.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(out, source.nb_channels);
                return 0;
            }
            return av_channel_layout_copy(out, &source);
        }
        for (const AVChannelLayout* l = layouts; l->nb_channels != 0; ++l) {
            if (av_channel_layout_compare(l, &source) == 0) return av_channel_layout_copy(out, l);
        }
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        for (const AVChannelLayout* l = layouts; l->nb_channels != 0; ++l) {
            if (av_channel_layout_compare(l, &stereo) == 0) return av_channel_layout_copy(out, l);
        }
        return av_channel_layout_copy(out, &layouts[0]);
    }

    Status resample(const AVFrame* in) {
        if (in != nullptr && next_ == AV_NOPTS_VALUE) {
            // The first samples' time on the clip: audio that starts late stays late.
            const int64_t pts = in->best_effort_timestamp;
            // Set once, from the first frame; after that encodeQueued() moves next_ on by the
            // samples it encodes. A pts of 1500 in milliseconds becomes 72000 at 48000 Hz.
            next_ = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, inTimeBase_, encoder_->time_base);
        }
        const int inSamples = in != nullptr ? in->nb_samples : 0;
        // An upper bound that counts the samples the resampler still holds, so swr_convert() has
        // room for all of its output. When flushing with nothing held it is 0 and there is no
        // work.
        const int room = swr_get_out_samples(resampler_, inSamples);
        if (room <= 0) return Status::success();
        AVFrame* c = converted_.get();
        // converted_ is also used by encodeQueued(), so whatever it last held is released before
        // it gets a new buffer.
        av_frame_unref(c);
        c->format = encoder_->sample_fmt;
        c->sample_rate = encoder_->sample_rate;
        c->nb_samples = room;
        if (av_channel_layout_copy(&c->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(c, 0) < 0) {
            return failure("out of memory");
        }
        // No input and a count of 0 make the resampler give out its delayed samples. n, the number
        // really written, may be less than room.
        const int n = swr_convert(
            resampler_, c->data, room,
            in != nullptr ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inSamples);
        if (n < 0) return failure("%s", avErrorText(n).c_str());
        // The FIFO grows by itself when it is full, so a short write means that memory ran out.
        if (n > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(c->data), n) < n) {
            return failure("out of memory");
        }
        return Status::success();
    }

    // Cuts the FIFO into frames of the encoder's size; a remainder waits for more samples unless
    // flushing. With 2500 samples queued and frames of 1024, two frames go out and 452 samples
    // stay; a flush sends those as a third frame, short or padded with 572 samples of silence.
    Status encodeQueued(bool flushing, AVFormatContext* muxer) {
        while (av_audio_fifo_size(fifo_) >= frameSize_ ||
               (flushing && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(frameSize_, av_audio_fifo_size(fifo_));
            AVFrame* c = converted_.get();
            // The encoder may still hold a reference to the previous frame's buffer, so each frame
            // gets a fresh one instead of being overwritten in place.
            av_frame_unref(c);
            c->format = encoder_->sample_fmt;
            c->sample_rate = encoder_->sample_rate;
            // Encoders that need whole frames get the last one padded with silence.
            const bool small =
                (encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                (encoder_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
            c->nb_samples = small ? n : frameSize_;
            if (av_channel_layout_copy(&c->ch_layout, &encoder_->ch_layout) < 0 ||
                av_frame_get_buffer(c, 0) < 0) {
                return failure("out of memory");
            }
            if (c->nb_samples > n) {
                // The silence starts at sample n, right behind the samples that the read below
                // puts at the front.
                av_samples_set_silence(c->data, n, c->nb_samples - n, c->ch_layout.nb_channels,
                                       encoder_->sample_fmt);
            }
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(c->data), n);
            c->pts = next_ == AV_NOPTS_VALUE ? 0 : next_;
            // Padding counts as well, so pts follows the samples the encoder was given.
            next_ = c->pts + c->nb_samples;
            Status sent = receive(c, muxer);
            if (!sent.ok) return sent;
        }
        return Status::success();
    }

    // Hands one frame to the encoder and writes each packet that is ready. A null frame starts the
    // encoder's draining, after which it takes no more frames, so that call must be the last.
    Status receive(const AVFrame* frame, AVFormatContext* muxer) {
        int error = avcodec_send_frame(encoder_.get(), frame);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        for (;;) {
            error = avcodec_receive_packet(encoder_.get(), packet_.get());
            // EAGAIN means the encoder wants another frame first, EOF that it is drained; both end
            // the loop normally.
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return Status::success();
            if (error < 0) return failure("%s", avErrorText(error).c_str());
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // The muxer takes over the packet's reference and leaves packet_ blank, so it can be
            // used again without an unref.
            error = av_interleaved_write_frame(muxer, packet_.get());
            if (error < 0) return failure("%s", avErrorText(error).c_str());
        }
    }

    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    AvFramePtr frame_;
    // Scratch shared by resample() and encodeQueued(); neither may expect its contents to survive
    // a call of the other.
    AvFramePtr converted_;
    PacketPtr packet_;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    // Owned by the muxer's context, not by this object.
    AVStream* stream_ = nullptr;
    AVRational inTimeBase_{1, 1};
    int frameSize_ = 1024;
    // The pts of the next frame to encode, in samples; AV_NOPTS_VALUE until the first decoded
    // frame sets it.
    int64_t next_ = AV_NOPTS_VALUE;
};

// Moves the chapters onto the clip's time line and cuts them to it. False means out of memory;
// chapters added before that stay in the output.
bool copyChapters(const CarriedStreams& from, AVFormatContext* output) {
    for (unsigned i = 0; i < from.input->nb_chapters; ++i) {
        const AVChapter* in = from.input->chapters[i];
        const int64_t shift = av_rescale_q(from.origin, AV_TIME_BASE_Q, in->time_base);
        // INT64_MAX stands for no end and is kept as it is, since rescaling and shifting it would
        // give a meaningless limit.
        const int64_t limit = from.end == INT64_MAX
                                  ? INT64_MAX
                                  : av_rescale_q(from.end, AV_TIME_BASE_Q, in->time_base) - shift;
        // For a clip from 10 s to 30 s in milliseconds, shift is 10000 and limit 20000: a chapter
        // from 5 s to 15 s becomes 0 to 5000. One from 2 s to 8 s would end at -2000 and is
        // dropped.
        const int64_t start = std::max<int64_t>(0, in->start - shift);
        const int64_t end = std::min(limit, in->end - shift);
        if (end <= start) continue;
        auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (out == nullptr) return false;
        out->id = in->id;
        out->time_base = in->time_base;
        out->start = start;
        out->end = end;
        auto** grown = static_cast<AVChapter**>(
            av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*)));
        if (grown == nullptr || av_dict_copy(&out->metadata, in->metadata, 0) < 0) {
            // After a successful realloc the old array is gone, so the new one must be stored even
            // though this chapter failed; nb_chapters is unchanged and the extra slot goes unused.
            if (grown != nullptr) output->chapters = grown;
            av_dict_free(&out->metadata);
            av_free(out);
            return false;
        }
        output->chapters = grown;
        output->chapters[output->nb_chapters++] = out;  // freed with the output's context
    }
    return true;
}

// Decodes one text subtitle stream and encodes it again in the output's text format (SubRip
// into MP4's mov_text, WebM's WebVTT); each subtitle keeps its time and duration.
class SubtitleTranscoder {
  public:
    Status open(const AVStream* in, AVStream* out, const AVCodec* codec) {
        const AVCodec* decoderCodec = avcodec_find_decoder(in->codecpar->codec_id);
        if (decoderCodec == nullptr) return failure("no decoder");
        decoder_.reset(avcodec_alloc_context3(decoderCodec));
        encoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        if (!decoder_ || !encoder_ || !packet_) return failure("out of memory");
        int error = avcodec_parameters_to_context(decoder_.get(), in->codecpar);
        decoder_->pkt_timebase = in->time_base;
        if (error >= 0) error = avcodec_open2(decoder_.get(), decoderCodec, nullptr);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        AVCodecContext* e = encoder_.get();
        // AVSubtitle.pts is in AV_TIME_BASE units, so the encoder is given the same.
        e->time_base = AV_TIME_BASE_Q;
        // The text encoders take their styles from the decoder's ASS header.
        if (decoder_->subtitle_header != nullptr && decoder_->subtitle_header_size > 0) {
            // Allocated with FFmpeg's allocator because the encoder's context frees it. The extra
            // byte keeps the text zero-terminated and is not counted in the size. All this must
            // precede avcodec_open2(), where the encoder reads the header.
            e->subtitle_header = static_cast<uint8_t*>(
                av_mallocz(static_cast<size_t>(decoder_->subtitle_header_size) + 1));
            if (e->subtitle_header == nullptr) return failure("out of memory");
            std::memcpy(e->subtitle_header, decoder_->subtitle_header,
                        static_cast<size_t>(decoder_->subtitle_header_size));
            e->subtitle_header_size = decoder_->subtitle_header_size;
        }
        error = avcodec_open2(e, codec, nullptr);
        if (error >= 0) error = avcodec_parameters_from_context(out->codecpar, e);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        out->time_base = in->time_base;
        return Status::success();
    }

    // One packet in, at most one packet out, written within the call, so there is nothing to flush
    // at the end. A packet that fails to decode is an error here, whereas AudioTranscoder passes
    // over it.
    Status send(const AVPacket* packet, AVFormatContext* output, int outputIndex) {
        AVSubtitle subtitle{};
        int got = 0;
        // The decoder does not change the packet; FFmpeg 5.1 declares it otherwise.
        int error = avcodec_decode_subtitle2(decoder_.get(), &subtitle, &got,
                                             const_cast<AVPacket*>(packet));
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        if (got == 0) return Status::success();
        const int64_t start =
            subtitle.pts != AV_NOPTS_VALUE
                ? subtitle.pts
                : av_rescale_q(packet->pts, decoder_->pkt_timebase, AV_TIME_BASE_Q);
        // Display times are milliseconds counted from pts, and the encoder wants the start to be
        // 0, so the offset moves into pts. With pts 2000000, start 500 and end 3000, shown is
        // 2500000 and length 2500.
        const int64_t shown =
            start + av_rescale_q(subtitle.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        const uint32_t length = subtitle.end_display_time - subtitle.start_display_time;
        subtitle.pts = shown;
        subtitle.end_display_time = length;
        subtitle.start_display_time = 0;
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(encoder_.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        // Freed before size is checked, so failure and success both release it; the packet's times
        // come from shown and length, kept apart from it.
        avsubtitle_free(&subtitle);
        if (size < 0) return failure("%s", avErrorText(size).c_str());
        if (size == 0) return Status::success();
        AVPacket* p = packet_.get();
        if (av_new_packet(p, size) < 0) return failure("out of memory");
        std::memcpy(p->data, buffer.data(), static_cast<size_t>(size));
        // Read at each write because the muxer may have changed it when the header was written.
        const AVRational base = output->streams[outputIndex]->time_base;
        p->pts = p->dts = av_rescale_q(shown, AV_TIME_BASE_Q, base);
        p->duration = av_rescale_q(length, AVRational{1, 1000}, base);
        p->stream_index = outputIndex;
        error = av_interleaved_write_frame(output, p);
        av_packet_unref(p);
        if (error < 0) return failure("%s", avErrorText(error).c_str());
        return Status::success();
    }

  private:
    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    PacketPtr packet_;
};

// Defined here, below the transcoder classes, because destroying the routes' unique_ptrs needs
// those types complete.
StreamCopier::StreamCopier() = default;
StreamCopier::~StreamCopier() = default;

// Decides the fate of each input stream in order of preference: copy it as it is, re-encode it, or
// leave it out with a line in `notes`, which may be null for silence. A transcoder that will not
// open fails the whole call instead of dropping its stream. `output` must stay alive as long as
// write() is called.
Status StreamCopier::open(const CarriedStreams& from, AVFormatContext* output,
                          const std::string& name, std::FILE* notes) {
    from_ = from;
    output_ = output;
    name_ = name;
    const AVFormatContext* input = from.input;
    // Indexed by input stream number, with an entry for the streams passed over too, so write()
    // can look a packet up directly.
    routes_.resize(input->nb_streams);
    const AVOutputFormat* format = output->oformat;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        const AVCodecParameters* p = in->codecpar;
        if (static_cast<int>(i) == from.videoStream) continue;
        // Cover pictures and further video streams are not what the filter made.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO || p->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            continue;
        }
        const std::string what = describeStream(i, p);
        Route& route = routes_[i];
        AVStream* out = nullptr;
        if (containerHolds(format, p)) {
            out = avformat_new_stream(output, nullptr);
            if (out == nullptr || avcodec_parameters_copy(out->codecpar, p) < 0) {
                return failure("out of memory writing '%s'", name.c_str());
            }
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            const AVCodecID id =
                av_guess_codec(format, nullptr, name.c_str(), nullptr, AVMEDIA_TYPE_AUDIO);
            // The guess goes by the file name as well as the format, so a format without sound is
            // ruled out separately.
            const AVCodec* codec = id == AV_CODEC_ID_NONE || format->audio_codec == AV_CODEC_ID_NONE
                                       ? nullptr
                                       : avcodec_find_encoder(id);
            if (codec == nullptr) {
                if (notes == nullptr) continue;
                if (format->audio_codec == AV_CODEC_ID_NONE) {
                    std::fprintf(notes, "tinctor: note: %s is left out: '%s' holds no sound\n",
                                 what.c_str(), name.c_str());
                } else {
                    std::fprintf(notes,
                                 "tinctor: note: %s is left out: '%s' cannot hold it, and this "
                                 "FFmpeg has no encoder for the sound it can hold\n",
                                 what.c_str(), name.c_str());
                }
                continue;
            }
            out = avformat_new_stream(output, nullptr);
            if (out == nullptr) return failure("out of memory writing '%s'", name.c_str());
            route.transcoder = std::make_unique<AudioTranscoder>();
            Status opened =
                route.transcoder->open(in, out, codec, (format->flags & AVFMT_GLOBALHEADER) != 0);
            if (!opened.ok) {
                return failure("cannot re-encode %s as %s for '%s': %s", what.c_str(), codec->name,
                               name.c_str(), opened.message.c_str());
            }
        } else if (const AVCodec* text = textSubtitleEncoder(format, p)) {
            out = avformat_new_stream(output, nullptr);
            if (out == nullptr) return failure("out of memory writing '%s'", name.c_str());
            route.subtitles = std::make_unique<SubtitleTranscoder>();
            Status opened = route.subtitles->open(in, out, text);
            if (!opened.ok) {
                return failure("cannot re-encode %s as %s for '%s': %s", what.c_str(), text->name,
                               name.c_str(), opened.message.c_str());
            }
        } else {
            if (notes == nullptr) continue;
            std::fprintf(notes, "tinctor: note: %s is left out: '%s' cannot hold it\n",
                         what.c_str(), name.c_str());
            continue;
        }
        // Metadata carries things like the language and title, the disposition marks such as
        // default or forced. Neither is part of the codec parameters, so both are copied for
        // re-encoded streams as well.
        av_dict_copy(&out->metadata, in->metadata, 0);
        out->disposition = in->disposition;
        route.output = out->index;
    }
    return Status::success();
}

Status StreamCopier::writeCopy(AVPacket* packet, const Route& route) {
    // Looked up first, since stream_index is overwritten below with the output's number.
    const AVStream* in = from_.input->streams[packet->stream_index];
    const AVStream* out = output_->streams[route.output];
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    packet->stream_index = route.output;
    // The byte position was that of the source file and means nothing in the output; -1 marks it
    // unknown.
    packet->pos = -1;
    const int error = av_interleaved_write_frame(output_, packet);
    if (error < 0)
        return failure("cannot write '%s': %s", name_.c_str(), avErrorText(error).c_str());
    return Status::success();
}

// Empties the queue and, when flushing, then drains the audio transcoders. Flush once, at the very
// end: a drained encoder refuses further frames. Without a queue there is nothing to do.
Status StreamCopier::write(bool flushing) {
    if (from_.queue == nullptr) return Status::success();
    for (PacketPtr& packet : from_.queue->take()) {
        const int index = packet->stream_index;
        // routes_ was sized from the streams known at open(), so a packet of a stream numbered
        // beyond them has no route and is dropped.
        if (index < 0 || static_cast<size_t>(index) >= routes_.size()) continue;
        const Route& route = routes_[static_cast<size_t>(index)];
        if (route.output < 0) continue;
        Status written = route.transcoder ? route.transcoder->send(packet.get(), output_)
                         : route.subtitles
                             ? route.subtitles->send(packet.get(), output_, route.output)
                             : writeCopy(packet.get(), route);
        if (!written.ok) {
            // The transcoders' messages name neither the stream's kind nor the output, so they are
            // added here; writeCopy() has already named the output in its own.
            if (route.transcoder || route.subtitles) {
                return failure("cannot re-encode the %s of '%s': %s",
                               route.transcoder ? "audio" : "subtitles", name_.c_str(),
                               written.message.c_str());
            }
            return written;
        }
    }
    if (!flushing) return Status::success();
    // Runs after the queue is empty, so the last packets are decoded before draining starts.
    // Copied packets and subtitles were handed to the muxer in the loop above; only audio is held
    // back, in the decoder, resampler, FIFO and encoder.
    for (const Route& route : routes_) {
        if (!route.transcoder) continue;
        Status flushed = route.transcoder->send(nullptr, output_);
        if (!flushed.ok) {
            return failure("cannot re-encode the audio of '%s': %s", name_.c_str(),
                           flushed.message.c_str());
        }
    }
    return Status::success();
}
