/*
 * Puts the rendered chunks of one clip together into a single video by copying packets, without
 * encoding again. Each chunk is first read into a Chunk and closed, then the set is sorted and
 * checked and the source clip identified, all before the output is opened. A Joiner then has to be
 * driven as open, copy once per chunk in index order, finish. The video packets set the pace:
 * before each one is written, the source's other packets are pumped up to the same time through a
 * queue into the same muxer. The last decoding time and the frame count run on across the chunks.
 */
#include "hosts/cli/chunks/chunk_join.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "hosts/cli/chunks/chunk_record.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/media_writer.h"
#include "hosts/cli/media/stream_copy.h"
#include "hosts/cli/outputs/output_file.h"

namespace {

// avformat_close_input takes the address of a pointer and nulls it, so it is handed the by-value
// parameter and never the pointer inside the unique_ptr.
struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// Frees the parameters together with their extradata, again through the address of a local copy.
struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

// One chunk as its file says: its record and the video stream it holds.
struct Chunk {
    std::string path;
    ChunkRecord record;
    // A deep copy owned by the chunk, since the stream it came from goes when readChunk closes the
    // file.
    ParametersPtr video;
    AVRational timeBase{1, 1000};
    // 0/1 is FFmpeg's way of saying that the rate is unknown.
    AVRational frameRate{0, 1};
};

// Opens the file and probes its streams. When the probe fails, *input already owns the context, so
// the caller's InputPtr closes it; when the open fails, FFmpeg has freed the context itself and
// *input is left as it was.
Status openInput(const std::string& path, InputPtr* input) {
    AVFormatContext* opened = nullptr;
    int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
    if (error < 0) return failure("cannot open '%s': %s", path.c_str(), avErrorText(error).c_str());
    input->reset(opened);
    error = avformat_find_stream_info(opened, nullptr);
    if (error < 0) return failure("cannot read '%s': %s", path.c_str(), avErrorText(error).c_str());
    return Status::success();
}

// The chunk's record and its one video stream; the file is closed again, so that a join of many
// chunks holds one open at a time.
Status readChunk(const std::string& path, Chunk* chunk) {
    InputPtr input;
    Status opened = openInput(path, &input);
    if (!opened.ok) return opened;
    chunk->path = path;
    Status read = readChunkRecord(input->metadata, path, &chunk->record);
    if (!read.ok) return read;
    // The count is tested first, so that streams[0] is not touched in a file without streams.
    if (input->nb_streams != 1 || input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return failure(
            "'%s' is not a chunk as tinctor render --chunk writes it (one video stream alone)",
            path.c_str());
    }
    const AVStream* stream = input->streams[0];
    // Allocation and copy share one message, because the copy fails only for want of memory for
    // the extradata.
    chunk->video.reset(avcodec_parameters_alloc());
    if (!chunk->video || avcodec_parameters_copy(chunk->video.get(), stream->codecpar) < 0) {
        return failure("out of memory reading '%s'", path.c_str());
    }
    chunk->timeBase = stream->time_base;
    chunk->frameRate = stream->avg_frame_rate;
    return Status::success();
}

// The joined file has one video stream with one set of codec headers (the extradata), so these
// must agree byte for byte or the later chunks could not be decoded with the first one's. With a
// size of 0 the pointers may be null and are not given to memcmp.
bool sameEncoding(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->codec_id == b->codec_id && a->format == b->format &&
           a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 ||
            std::memcmp(a->extradata, b->extradata, static_cast<size_t>(a->extradata_size)) == 0);
}

// The chunks in order of K, each of one render and one source, all N of them, each taking up
// where the one before it ended.
Status checkChunks(std::vector<Chunk>* chunks) {
    // Sorting puts two chunks of the same index side by side, which the duplicate test below
    // relies on. The references to the first chunk are taken only afterwards, since sorting moves
    // the elements. The list must not be empty; joinChunks refuses that earlier.
    std::sort(chunks->begin(), chunks->end(),
              [](const Chunk& a, const Chunk& b) { return a.record.index < b.record.index; });
    const Chunk& first = chunks->front();
    const ChunkRecord& r0 = first.record;
    // The frame at which the next chunk has to begin. A first chunk of 100 frames from frame 0
    // moves it to 100, so the second must have firstFrame 100.
    int64_t next = 0;
    for (size_t i = 0; i < chunks->size(); ++i) {
        const Chunk& c = (*chunks)[i];
        const ChunkRecord& r = c.record;
        const char* name = c.path.c_str();
        // The comparisons with the first chunk come before the index tests, so that a chunk of
        // another render is named as such and not reported as a gap in the numbering.
        if (r.version != r0.version) {
            return failure(
                "'%s' was rendered by tinctor %s and '%s' by tinctor %s: the chunks of one "
                "render come from one version",
                name, r.version.c_str(), first.path.c_str(), r0.version.c_str());
        }
        if (r.count != r0.count) {
            return failure("'%s' is chunk %d/%d and '%s' chunk %d/%d: not chunks of one render",
                           name, r.index, r.count, first.path.c_str(), r0.index, r0.count);
        }
        if (r.sourceId != r0.sourceId || r.clipFrames != r0.clipFrames) {
            return failure("'%s' and '%s' are chunks of different sources", name,
                           first.path.c_str());
        }
        if (c.video->width != first.video->width || c.video->height != first.video->height) {
            return failure("'%s' is %dx%d and '%s' %dx%d: the chunks of one render share a size",
                           name, c.video->width, c.video->height, first.path.c_str(),
                           first.video->width, first.video->height);
        }
        if (r.parameters != r0.parameters || r.upright != r0.upright) {
            return failure(
                "'%s' and '%s' were rendered with different parameters (formulas, sliders, "
                "settings, --size, --total or --autorotate)",
                name, first.path.c_str());
        }
        if (!sameEncoding(c.video.get(), first.video.get())) {
            return failure(
                "'%s' and '%s' were encoded differently (codec, pixel format or encoder "
                "settings): they cannot be joined without encoding them again",
                name, first.path.c_str());
        }
        // Must come before the gap test: with indexes 1, 2, 2 the third chunk would otherwise be
        // reported as chunk 3 missing, when the trouble is that chunk 2 was given twice.
        if (i > 0 && r.index == (*chunks)[i - 1].record.index) {
            return failure("'%s' and '%s' are both chunk %d/%d", (*chunks)[i - 1].path.c_str(),
                           name, r.index, r.count);
        }
        // Indexes count from 1. Given 1 and 3, the second chunk has index 3 where 2 is due, and
        // chunk 2 is reported.
        if (r.index != static_cast<int>(i) + 1) {
            return failure("chunk %d/%d is missing", static_cast<int>(i) + 1, r0.count);
        }
        if (r.firstFrame != next) {
            return failure("'%s' begins at frame %" PRId64 ", where frame %" PRId64
                           " was due: not chunks of one render",
                           name, r.firstFrame, next);
        }
        next = r.firstFrame + r.frames;
    }
    // The loop has shown the indexes to run from 1 without a gap, so only chunks at the end can
    // still be absent: 1 and 2 of 4 report chunk 3.
    if (static_cast<int>(chunks->size()) < r0.count) {
        return failure("chunk %d/%d is missing", static_cast<int>(chunks->size()) + 1, r0.count);
    }
    // The chunks follow on from each other by now, so `next` is the sum of their frames.
    if (next != r0.clipFrames) {
        return failure("the chunks hold %" PRId64 " of the clip's %" PRId64 " frames", next,
                       r0.clipFrames);
    }
    return Status::success();
}

// The source the chunks name (or the one given), as long as it is the file they were rendered
// from; a test pattern or raw BGRA brings no streams, and leaves *input empty.
Status openSource(const JoinRequest& request, const ChunkRecord& record, InputPtr* input,
                  int* videoStream) {
    if (record.source.empty() && request.source.empty()) return Status::success();
    // A path given in the request wins over the recorded one, which helps when the clip has moved;
    // it still has to pass the identity test below.
    const std::string path = request.source.empty() ? record.source : request.source;
    std::string id;
    Status identified = identifySource(path, &id);
    if (!identified.ok) {
        return failure("%s, the chunks' source (give it with --source FILE)",
                       identified.message.c_str());
    }
    const std::string_view rawMark = kRawSourceMark;
    const bool raw = std::string_view(record.sourceId).substr(0, rawMark.size()) == rawMark;
    // The recorded id of a raw source starts with a mark that identifySource does not add, so the
    // mark is put in front before the ids are compared. Raw files are thus checked too, and only
    // then left unopened.
    if ((raw ? std::string(kRawSourceMark) + id : id) != record.sourceId) {
        return failure(
            "'%s' is not the clip the chunks were rendered from (its size or contents differ)",
            path.c_str());
    }
    if (raw) return Status::success();
    Status opened = openInput(path, input);
    if (!opened.ok) return opened;
    *videoStream = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (*videoStream < 0) return failure("'%s' has no video", path.c_str());
    return Status::success();
}

// The joined file as it is written: the container under a temporary name, the video stream
// taken from the chunks, and what comes along from the source.
class Joiner {
  public:
    // Cleans up after a failure at any stage as well as after finish. The I/O context is closed
    // separately because avformat_free_context does not do it. This body runs before the members
    // are destroyed, so the file is closed by the time output_ goes.
    ~Joiner() {
        if (format_ != nullptr) {
            if (format_->pb != nullptr) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    Status open(const JoinRequest& request, const Chunk& first, AVFormatContext* source,
                int videoStream);
    Status copy(const Chunk& chunk);
    Status finish();
    int64_t frames() const { return frames_; }

  private:
    Status pumpSource(int64_t untilUs);

    std::string name_;
    std::unique_ptr<OutputFile> output_;
    AVFormatContext* format_ = nullptr;
    AVStream* video_ = nullptr;
    // Borrowed from joinChunks, which keeps it open for longer than the Joiner lives.
    AVFormatContext* source_ = nullptr;
    int sourceVideo_ = -1;
    // The source's start time in microseconds, taken off its packets so that they begin at 0 like
    // the output.
    int64_t originUs_ = 0;
    PacketQueue queue_;
    StreamCopier streams_;
    PacketPtr packet_;        // of the chunks
    PacketPtr sourcePacket_;  // of the source
    // True until open is given a source to read, so that without one pumpSource reads nothing.
    bool sourceEnded_ = true;
    // The decoding time of the last video packet that had one, kept from chunk to chunk so that
    // the times rise across the joins.
    int64_t lastDts_ = AV_NOPTS_VALUE;
    int64_t frames_ = 0;
};

// Chooses the container, sets up all its streams and writes the header. The streams and metadata
// have to be complete before avformat_write_header, which fixes the layout of the file.
Status Joiner::open(const JoinRequest& request, const Chunk& first, AVFormatContext* source,
                    int videoStream) {
    name_ = request.output;
    const char* name = name_.c_str();
    const OutputKind kind = classifyOutput(request.output, request.format);
    if (kind == OutputKind::AudioOnly) return refuseAudioOnly(request.output);
    // A format named in the request decides; otherwise FFmpeg goes by the ending of the output's
    // name.
    const AVOutputFormat* muxer =
        av_guess_format(request.format.empty() ? nullptr : request.format.c_str(), name, nullptr);
    if (kind != OutputKind::Video || muxer == nullptr) {
        if (!request.format.empty()) {
            return failure("--format '%s': this FFmpeg has no such video format",
                           request.format.c_str());
        }
        return failure("cannot tell a video format from the name '%s' (try .mkv, .nut or .mp4)",
                       name);
    }
    // The answer is 1 for a codec the container holds, 0 for one it does not and negative when
    // FFmpeg cannot tell; the last two are both refused.
    if (avformat_query_codec(muxer, first.video->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
        return failure(
            "'%s' (%s) cannot hold the chunks' %s video: join into .mkv or .nut, or render the "
            "chunks with a --codec it holds",
            name, muxer->name, avcodec_get_name(first.video->codec_id));
    }
    output_ = std::make_unique<OutputFile>(request.output);
    if (!output_->ready().ok) return output_->ready();
    // The "file:" prefix keeps FFmpeg from taking a colon in the path for a protocol. The muxer is
    // passed explicitly, so the temporary name has no say in the format.
    const std::string target = "file:" + output_->temporaryPath();
    int error = avformat_alloc_output_context2(&format_, muxer, nullptr, target.c_str());
    packet_.reset(av_packet_alloc());
    sourcePacket_.reset(av_packet_alloc());
    if (error < 0 || !packet_ || !sourcePacket_)
        return failure("cannot write '%s': out of memory", name);
    video_ = avformat_new_stream(format_, nullptr);
    if (video_ == nullptr || avcodec_parameters_copy(video_->codecpar, first.video.get()) < 0) {
        return failure("out of memory writing '%s'", name);
    }
    // The tag belongs to the chunk's container and may mean nothing in this one; 0 lets the muxer
    // choose its own.
    video_->codecpar->codec_tag = 0;
    // Only a proposal: avformat_write_header may change it, which is why copy reads the time base
    // back from the stream.
    video_->time_base = first.timeBase;
    video_->avg_frame_rate = first.frameRate;
    video_->sample_aspect_ratio = first.video->sample_aspect_ratio;

    // What a render of the whole clip takes along from its input.
    if (source != nullptr) {
        source_ = source;
        sourceVideo_ = videoStream;
        sourceEnded_ = false;
        originUs_ = source->start_time != AV_NOPTS_VALUE ? source->start_time : 0;
        AVStream* in = source->streams[videoStream];
        const AVRational rate = av_guess_frame_rate(source, in, nullptr);
        if (rate.num > 0 && rate.den > 0) video_->avg_frame_rate = rate;
        copyMetadata(source->metadata, &format_->metadata);
        copyMetadata(in->metadata, &video_->metadata);
        // Chunks turned upright show as they are; the others take the source's rotation.
        if (first.record.upright) {
            // A null value removes the entry. This has to follow copyMetadata, which may just have
            // brought a rotation that the upright pictures no longer need.
            av_dict_set(&video_->metadata, "rotate", nullptr, 0);
        } else {
            const double turn = copyDisplaySideData(in, video_);
            if (turn != 0 && !recordsRotation(muxer) && request.notes) {
                std::fprintf(stderr,
                             "tinctor: note: the input is to be shown rotated (%g degrees), which "
                             "'%s' cannot record: its pictures play as stored (.mp4 and .mov "
                             "keep the rotation; chunks rendered with --autorotate are turned "
                             "upright)\n",
                             turn, name);
            }
        }
        const CarriedStreams carried{source, videoStream, request.noAudio ? nullptr : &queue_,
                                     originUs_, INT64_MAX};
        // Chapters are copied even with noAudio, which leaves out only the streams.
        if (!copyChapters(carried, format_)) return failure("out of memory writing '%s'", name);
        if (!request.noAudio) {
            Status opened =
                streams_.open(carried, format_, name_, request.notes ? stderr : nullptr);
            if (!opened.ok) return opened;
        } else {
            // No stream takes the source's packets, so there is no point in reading them.
            sourceEnded_ = true;
        }
    }
    error = avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE);
    if (error < 0) return failure("cannot write '%s': %s", name, avErrorText(error).c_str());
    const FfmpegErrorCatcher catcher;
    error = avformat_write_header(format_, nullptr);
    if (error < 0) {
        return failure("cannot write '%s': %s%s", name, avErrorText(error).c_str(),
                       catcher.reason().c_str());
    }
    return Status::success();
}

// The source's other packets up to `untilUs` on the output's clock, shifted as a render shifts
// them, so that the muxer can interleave them with the video.
Status Joiner::pumpSource(int64_t untilUs) {
    while (!sourceEnded_) {
        const int error = av_read_frame(source_, sourcePacket_.get());
        if (error < 0) {
            sourceEnded_ = true;
            break;
        }
        AVPacket* p = sourcePacket_.get();
        const AVRational base = source_->streams[p->stream_index]->time_base;
        const int64_t at = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        // The origin in ticks of the packet's own stream: 1,400,000 microseconds in a base of
        // 1/90000 are 126,000 ticks.
        const int64_t shift = av_rescale_q(originUs_, AV_TIME_BASE_Q, base);
        // A packet without any time cannot end the loop, so reading goes on to the next one that
        // has a time.
        const bool past =
            at != AV_NOPTS_VALUE && av_rescale_q(at - shift, base, AV_TIME_BASE_Q) > untilUs;
        // The source's own video is dropped, since the chunks replace it, but its times still
        // count for `past` and so limit how far ahead the source is read.
        if (p->stream_index != sourceVideo_) {
            if (p->pts != AV_NOPTS_VALUE) p->pts -= shift;
            if (p->dts != AV_NOPTS_VALUE) p->dts -= shift;
            queue_.push(p);
        }
        av_packet_unref(p);
        // Tested after the push, because a packet once read cannot be put back: the one that
        // passes the limit is queued too.
        if (past) break;
    }
    return streams_.write(false);
}

// Appends one chunk's packets. No offset is added to their times, so a chunk must already carry
// its place on the clip's clock, and the chunks have to come in order.
Status Joiner::copy(const Chunk& chunk) {
    InputPtr input;
    Status opened = openInput(chunk.path, &input);
    if (!opened.ok) return opened;
    const AVRational base = input->streams[0]->time_base;
    const int delay = input->streams[0]->codecpar->video_delay;
    int64_t count = 0;
    int64_t nextDts = AV_NOPTS_VALUE;
    int error = 0;
    while ((error = av_read_frame(input.get(), packet_.get())) >= 0) {
        AVPacket* p = packet_.get();
        if (p->stream_index != 0) {
            av_packet_unref(p);
            continue;
        }
        ++count;
        // Has to come before the step is taken, so that the duration too is in the output's time
        // base.
        av_packet_rescale_ts(p, base, video_->time_base);
        // Matroska keeps no decoding times: the demuxer cannot give those of the first frames of
        // a stream with reordered frames (B-frames). They are guessed as ffmpeg guesses them, a
        // frame apart from the reordering delay before the first frame on.
        const int64_t step = std::max<int64_t>(1, p->duration);
        // With a step of 40, a delay of 2 and a first pts of 0, the guesses run -80, -40, 0. After
        // 100 such frames the last is 3880; the next chunk begins at pts 4000 and so at 3920, one
        // step on.
        if (nextDts == AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE) nextDts = p->pts - delay * step;
        if (p->dts == AV_NOPTS_VALUE && nextDts != AV_NOPTS_VALUE) {
            // Never behind the chunk before: the guess is raised to just past the last decoding
            // time if need be. The next line then holds it to the pts, since a frame cannot be
            // decoded after it is shown; if that takes it back too far, the overlap test refuses
            // it.
            p->dts = lastDts_ != AV_NOPTS_VALUE ? std::max(nextDts, lastDts_ + 1) : nextDts;
            if (p->pts != AV_NOPTS_VALUE) p->dts = std::min(p->dts, p->pts);
        }
        if (p->dts != AV_NOPTS_VALUE) nextDts = p->dts + step;
        // Decoding times must rise strictly within a stream, so an equal time is refused as well.
        if (lastDts_ != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->dts <= lastDts_) {
            av_packet_unref(p);
            return failure("'%s' overlaps the chunk before it in time: not chunks of one render",
                           chunk.path.c_str());
        }
        if (p->dts != AV_NOPTS_VALUE) lastDts_ = p->dts;
        const int64_t at = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        // Pumped before the video packet is written, so that the other streams have reached its
        // time. A packet without a time asks only for the source up to 0.
        Status pumped = pumpSource(
            at == AV_NOPTS_VALUE ? 0 : av_rescale_q(at, video_->time_base, AV_TIME_BASE_Q));
        if (!pumped.ok) {
            av_packet_unref(p);
            return pumped;
        }
        // The index was the one in the chunk's file, as was the byte position, which is set to
        // unknown.
        p->stream_index = video_->index;
        p->pos = -1;
        // Takes over the packet's reference and leaves it blank even on failure, so no unref is
        // needed on either path.
        error = av_interleaved_write_frame(format_, p);
        if (error < 0) {
            return failure("cannot write '%s': %s", name_.c_str(), avErrorText(error).c_str());
        }
    }
    // The loop ends on any negative result, and only the end of the file is a proper one.
    if (error != AVERROR_EOF) {
        return failure("cannot read '%s': %s", chunk.path.c_str(), avErrorText(error).c_str());
    }
    // Catches a chunk cut short, whose record still promises the full number.
    if (count != chunk.record.frames) {
        return failure("'%s' holds %" PRId64 " frames where its record says %" PRId64
                       ": it is damaged",
                       chunk.path.c_str(), count, chunk.record.frames);
    }
    frames_ += count;
    return Status::success();
}

Status Joiner::finish() {
    // No time lies past INT64_MAX, so this reads the source to its end, including what lasts
    // longer than the video.
    Status pumped = pumpSource(INT64_MAX);
    if (pumped.ok) pumped = streams_.write(true);
    if (!pumped.ok) return pumped;
    int error = av_write_trailer(format_);
    // Closing flushes the last buffered bytes and can fail, so its result is checked before the
    // commit. It also nulls pb, which keeps the destructor from closing it again.
    if (error >= 0) error = avio_closep(&format_->pb);
    if (error < 0)
        return failure("cannot write '%s': %s", name_.c_str(), avErrorText(error).c_str());
    return output_->commit();
}

}  // namespace

Status joinChunks(const JoinRequest& request, JoinResult* result) {
    if (request.chunks.empty()) return failure("join needs the chunks to put together");
    std::vector<Chunk> chunks(request.chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Checked while nothing has been written yet: an output that is also one of the inputs
        // would destroy it.
        Status status = checkNotSameFile(request.chunks[i], request.output);
        if (status.ok) status = readChunk(request.chunks[i], &chunks[i]);
        if (!status.ok) return status;
    }
    Status status = checkChunks(&chunks);
    if (!status.ok) return status;
    // After the sort the front is chunk 1, and its recorded path is the one used; checkChunks
    // compares the source's id but not its path.
    const std::string& named =
        request.source.empty() ? chunks.front().record.source : request.source;
    if (!named.empty()) status = checkNotSameFile(named, request.output);
    InputPtr source;
    int videoStream = -1;
    if (status.ok) status = openSource(request, chunks.front().record, &source, &videoStream);
    if (!status.ok) return status;
    // Declared after `source` and so destroyed before it, as the Joiner reads from that context
    // without owning it.
    Joiner joiner;
    status = joiner.open(request, chunks.front(), source.get(), videoStream);
    // The first failure stops the loop and skips finish, so the output is not committed. The
    // result is filled in only once everything has succeeded.
    for (size_t i = 0; status.ok && i < chunks.size(); ++i) status = joiner.copy(chunks[i]);
    if (status.ok) status = joiner.finish();
    if (!status.ok) return status;
    result->chunks = static_cast<int>(chunks.size());
    result->frames = joiner.frames();
    return Status::success();
}
