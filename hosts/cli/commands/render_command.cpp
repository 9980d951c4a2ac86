/*
 * Filters a picture, a clip, raw frames or a generated pattern into an output. The render function
 * validates the options and compiles the formulas, then renderFrames opens a FrameSource, settles
 * frame range and numbering in a RenderPlan, opens a FrameSink and hands all of it to
 * runRenderPlan. The order matters: the plan needs the source's size and length, and the sink
 * needs the tags that planning a chunk produces. Steps report through Status, and the first
 * failure skips the rest. The output is opened last, after the input and the plan have been
 * accepted.
 */
#include "hosts/cli/commands/render_command.h"

#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "compiler/lexer.h"
#include "hosts/cli/chunks/chunk_plan.h"
#include "hosts/cli/chunks/chunk_record.h"
#include "hosts/cli/formulas/diagnostics.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/media/media_reader.h"
#include "hosts/cli/media/media_writer.h"
#include "hosts/cli/media/raw_bgra.h"
#include "hosts/cli/outputs/output_file.h"
#include "hosts/cli/pipeline/render_pipeline.h"
#include "hosts/cli/pipeline/test_pattern.h"
#include "hosts/common/processors.h"

namespace {

constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
constexpr int64_t kMaxLength = 1000000;
constexpr int kMaxJobs = 256;

// Seconds (1.5) or a clock time (1:02.5), as FFmpeg reads durations.
Status parseSeconds(const std::string& text, const char* option, double* seconds) {
    *seconds = 0;
    // An option left out gives 0, which Window reads as no limit.
    if (text.empty()) return Status::success();
    int64_t us = 0;
    // The final 1 asks FFmpeg for a duration rather than a date, and the answer is in
    // microseconds: "1:02.5" gives 62500000, which becomes 62.5 below. Negative times parse, so
    // they are refused separately.
    if (av_parse_time(&us, text.c_str(), 1) < 0 || us < 0) {
        return failure("%s '%s': expected seconds such as 2.5 or a time such as 1:02.5", option,
                       text.c_str());
    }
    *seconds = static_cast<double>(us) / AV_TIME_BASE;
    return Status::success();
}

// Zero means not set for both fields, so --start 0 alone is the same as no window.
struct Window {
    double start = 0;
    double duration = 0;
    bool given() const { return start > 0 || duration > 0; }
};

Status parseWindow(const RenderOptions& o, Window* window) {
    Status parsed = parseSeconds(o.start, "--start", &window->start);
    if (parsed.ok) parsed = parseSeconds(o.duration, "--duration", &window->duration);
    // A duration of 0 that was typed is refused, because planFrames and given() would otherwise
    // read it as no limit and render everything.
    if (parsed.ok && !o.duration.empty() && window->duration <= 0) {
        return failure("--duration '%s': a duration is more than 0", o.duration.c_str());
    }
    return parsed;
}

Status parseRate(const std::string& text, FrameRate* rate) {
    // The caller's rate is left as it came when the option is missing.
    if (text.empty()) return Status::success();
    AVRational r{};
    // Numerator and denominator are checked before the division in av_q2d, so it never divides by
    // zero. "30000/1001" passes as about 29.97 and keeps its exact fraction.
    if (av_parse_video_rate(&r, text.c_str()) < 0 || r.num <= 0 || r.den <= 0 ||
        av_q2d(r) > 1000.0) {
        return failure(
            "--rate '%s': expected frames per second such as 25, 29.97 or "
            "30000/1001 (at most 1000)",
            text.c_str());
    }
    *rate = {r.num, r.den};
    return Status::success();
}

Status parseSize(const RenderOptions& o, int* width, int* height) {
    // On entry width and height hold the defaults, which stand when --size is not given. The work
    // is done in 64 bits so that a huge side can be compared with the limit before it is narrowed
    // to int; on failure the caller's values are unchanged.
    int64_t w = *width, h = *height;
    if (o.sizeGiven->count() > 0) {
        const char* text = o.size.c_str();
        if (!parseFrameSize(text, &w, &h)) {
            // The minus sign merely selects a clearer message; the text has already failed to
            // parse.
            if (o.size.find('-') != std::string::npos) {
                return failure("--size '%s': a side cannot be negative", text);
            }
            return failure("--size '%s': expected WIDTHxHEIGHT, for example 320x240", text);
        }
        if (w < 1 || h < 1) return failure("--size '%s': each side is at least 1", text);
        if (w > kMaxFrameSide || h > kMaxFrameSide) {
            return failure("--size '%s': too large; each side is at most %d", text, kMaxFrameSide);
        }
    }
    // This check also covers sizes that did not come from the option, such as the defaults.
    Status checked = checkFrameSize(w, h, "--size");
    if (!checked.ok) return checked;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return Status::success();
}

bool isRawInput(const RenderOptions& o) {
    // A format that was named outweighs the file name: a .bgra file given with another
    // --input-format goes to the decoder.
    return o.inputFormat.empty() ? isRawBgraPath(o.input) : o.inputFormat == "bgra";
}

Status openSource(const RenderOptions& o, const Window& window, const StreamCut& cut,
                  std::unique_ptr<FrameSource>* source, MediaReader** media) {
    // One of three sources is opened: the test pattern without an input, raw BGRA frames, or a
    // clip through FFmpeg. *media is set for the last kind alone and stays as the caller left it
    // otherwise, which is how later steps tell decoded input. It points into the object owned by
    // *source, so it must not be used after that is gone.
    FrameRate rate;
    Status parsed = parseRate(o.rate, &rate);
    if (!parsed.ok) return parsed;
    if (o.lengthGiven->count() > 0 && !o.input.empty()) {
        return failure(
            "--length sets the length of the test pattern, which is used only "
            "without an INPUT");
    }
    if (o.input.empty()) {
        int width = kDefaultWidth, height = kDefaultHeight;
        Status sized = parseSize(o, &width, &height);
        if (!sized.ok) return sized;
        if (o.length < 1 || o.length > kMaxLength) {
            return failure("--length %" PRId64 ": the test pattern has 1..%" PRId64 " frames",
                           o.length, kMaxLength);
        }
        *source = std::make_unique<TestPattern>(width, height, o.length, rate);
        return Status::success();
    }
    if (isRawInput(o)) {
        // Raw frames carry no header, so the size cannot be found out from the file. The zeros
        // below are therefore always replaced by the option's values.
        if (o.sizeGiven->count() == 0) {
            return failure("'%s': raw BGRA input needs its frame size, given with --size WxH",
                           o.input.c_str());
        }
        int width = 0, height = 0;
        Status sized = parseSize(o, &width, &height);
        if (!sized.ok) return sized;
        auto raw = std::make_unique<RawBgraReader>();
        Status opened = raw->open(o.input, width, height, rate);
        if (!opened.ok) return opened;
        *source = std::move(raw);
        return Status::success();
    }
    ReadOptions read;
    // The rate is passed on when the user gave one; otherwise the reader keeps the default of
    // ReadOptions.
    if (!o.rate.empty()) read.rate = rate;
    read.format = o.inputFormat;
    if (o.sizeGiven->count() > 0) {
        Status sized = parseSize(o, &read.width, &read.height);
        if (!sized.ok) return sized;
    }
    // As ffmpeg does, a rotated clip is turned upright unless the output records the rotation.
    // A chunk's container is not the joined file's: its pictures stay as stored unless asked,
    // and the join carries the rotation.
    read.upright = o.autorotate ||
                   (!o.noAutorotate && o.chunk.empty() && !recordsRotation(o.output, o.format));
    // A decoded clip is cut by its reader, so planFrames must not apply the window a second time.
    // That is why it is told whether the source is decoded.
    read.start = window.start;
    read.duration = window.duration;
    read.cut = cut;
    auto reader = std::make_unique<MediaReader>();
    Status opened = reader->open(o.input, read);
    if (!opened.ok) return opened;
    reader->setStrict(o.strict);
    *media = reader.get();
    *source = std::move(reader);
    return Status::success();
}

// `packets` (may be null) takes the input's other streams, when `media` reads them.
Status openSink(const RenderOptions& o, const SourceInfo& info, MediaReader* media,
                PacketQueue* packets, const Tags& tags, std::unique_ptr<FrameSink>* sink) {
    // Without a media reader there are no other streams to carry, and the writer gets a null
    // pointer in place of this.
    CarriedStreams carried;
    if (media != nullptr) carried = media->carried(packets);
    // Raw output takes the frames and nothing else: codec, quality, tags and carried streams are
    // not passed on.
    if (classifyOutput(o.output, o.format) == OutputKind::Raw) {
        auto raw = std::make_unique<RawBgraWriter>();
        Status opened = raw->open(o.output);
        if (!opened.ok) return opened;
        *sink = std::move(raw);
        return Status::success();
    }
    WriteOptions write;
    write.format = o.format;
    write.codec = o.codec;
    write.crf = o.crf;
    write.quality = o.quality;
    write.notes = !o.quiet;
    write.tags = tags;
    auto writer = std::make_unique<MediaWriter>();
    // This is the number as typed, where 0 stands for no choice; the count of render jobs is
    // worked out separately in renderFrames.
    writer->setEncoderThreads(o.jobs);
    Status opened = writer->open(o.output, info, write, media != nullptr ? &carried : nullptr);
    if (!opened.ok) return opened;
    *sink = std::move(writer);
    return Status::success();
}

// Does a formula name the clip's frame count (tmax, total, T)? Only then must a clip of unknown
// length be given one.
bool readsFrameCount(const ParamBlock& params) {
    // The formulas are read word by word with the compiler's lexer and not compiled, so a name
    // inside a longer word does not count. In "t*255/tmax" the loop passes t and ends at tmax with
    // true. All formulas are examined, whether their channel is used or not.
    for (const char* formula : params.formula) {
        const char* end = static_cast<const char*>(std::memchr(formula, '\0', kFormulaCapacity));
        ParseContext ctx;
        uint8_t code[1];
        // The search for the end is bounded, since a full formula has no NUL. The code buffer has
        // capacity 0 because reading tokens emits no code; the one byte just gives a valid
        // address.
        initParseContext(&ctx, formula, end != nullptr ? end : formula + kFormulaCapacity, code, 0);
        // An error token ends the scan of this formula, so names after it are not seen.
        for (nextToken(&ctx); ctx.token != TK_END && ctx.token != TK_ERROR; nextToken(&ctx)) {
            if (ctx.token != TK_IDENT) continue;
            const int row = rowIndex(kOpTable, ctx.tokenText);
            if (row < 0) continue;
            const Op op = opOfRow(kOpTable[row]);
            if (op == Op::VarTmax || op == Op::VarTotal || op == Op::VarTUpper) return true;
        }
    }
    return false;
}

// Which input frames are rendered and with which part and total. A window on a source that
// counts frames (the test pattern, raw BGRA) is cut here; a decoded clip cuts its own.
Status planFrames(const RenderOptions& o, const SourceInfo& info, OutputKind output,
                  const Window& window, bool decoded, bool countRead, RenderPlan* plan) {
    // The numbers are 64-bit in the options and 32-bit in the plan, so both limits are checked
    // here, before the casts further down.
    if (o.frameGiven->count() > 0 && o.frame < 0) {
        return failure("--frame %" PRId64 ": a frame number cannot be negative", o.frame);
    }
    if (o.frameGiven->count() > 0 && o.frame > INT32_MAX) {
        return failure("--frame %" PRId64 ": too large; frame numbers go up to %d", o.frame,
                       INT32_MAX);
    }
    if (o.totalGiven->count() > 0 && o.total < 1) {
        return failure("--total %" PRId64 ": a frame count is at least 1", o.total);
    }
    if (o.totalGiven->count() > 0 && o.total > INT32_MAX) {
        return failure("--total %" PRId64 ": too large; a frame count is at most %d", o.total,
                       INT32_MAX);
    }
    // A frame count of 0 means the length is not known. That is harmless when --total supplies a
    // count or when no formula reads one; otherwise a formula would be computed with an invented
    // T, so the render is refused.
    if (info.frameCount == 0 && o.totalGiven->count() == 0 && !countRead) {
        // No formula can tell: the frames go through as they come.
        plan->totalUnknown = true;
    } else if (info.frameCount == 0 && o.totalGiven->count() == 0) {
        return failure(
            "'%s' can be read only once, so its frame count, which a formula reads (T, "
            "tmax or total), is not known: give it with --total",
            o.input.c_str());
    }
    // A single picture has no frames to pick from, so --frame sets its number instead: --frame 7
    // --total 20 renders it with t 7 and T 20. The source index stays 0 and partOffset is what is
    // added to it to give t.
    const bool stillInput = info.frameCount == 1 && !window.given();
    if (stillInput) {
        plan->first = plan->last = 0;
        plan->partOffset = o.frameGiven->count() > 0 ? o.frame : 0;
        plan->total = static_cast<int32_t>(o.totalGiven->count() > 0 ? o.total : 1);
        return Status::success();
    }
    int64_t frames = info.frameCount;
    if (window.given() && !decoded) {
        // With 100 frames at 25 per second, --start 2 --duration 1 gives first 50 and a count of
        // min(50, 25) = 25, so last is 74. partOffset is -50, which makes source frame 50 the one
        // with t 0.
        const double fps = static_cast<double>(info.rate.numerator) / info.rate.denominator;
        const int64_t first = std::llround(window.start * fps);
        if (info.frameCount > 0 && first >= info.frameCount) {
            return failure("--start %s: the input has %" PRId64 " frames, %gs long",
                           o.start.c_str(), info.frameCount, info.frameCount / fps);
        }
        // For a source of unknown length the count is set to the largest 32-bit value, so the
        // range stays open until the input ends.
        int64_t count = info.frameCount > 0 ? info.frameCount - first : INT32_MAX;
        if (window.duration > 0) {
            // Even a duration shorter than a frame renders one: 0.01 seconds at 25 per second
            // rounds to 0 and is raised to 1.
            count = std::min(count, std::max<int64_t>(1, std::llround(window.duration * fps)));
        }
        plan->first = first;
        plan->last = first + count - 1;
        plan->partOffset = -first;  // t counts the frames rendered
        frames = count;
    }
    // A given --total wins, then an unknown length takes the largest value as a placeholder, and
    // otherwise T is the number of frames in the window or clip. The count is capped before the
    // cast so that it cannot wrap.
    plan->total = static_cast<int32_t>(o.totalGiven->count() > 0 ? o.total
                                       : plan->totalUnknown      ? INT32_MAX
                                                            : std::min<int64_t>(frames, INT32_MAX));
    if (output == OutputKind::Still) {
        // One picture cannot hold a whole clip, so the user has to choose a frame. The test
        // pattern is exempt and gives its frame 0.
        if (o.frameGiven->count() == 0 && !o.input.empty()) {
            return failure(
                "'%s' is one picture and the input has %" PRId64
                " frames: pick one with --frame N, or write them all with a pattern such as "
                "frames%%04d.png",
                o.output.c_str(), frames);
        }
        const int64_t n = o.frameGiven->count() > 0 ? o.frame : 0;
        // With an unknown length there is nothing to compare with, so the check is skipped.
        if (frames > 0 && n >= frames) {
            return failure("--frame %" PRId64 ": the input has %" PRId64 " frames (0..%" PRId64 ")",
                           n, frames, frames - 1);
        }
        // The frame is counted from the start of the window: with first 50, --frame 3 picks source
        // frame 53, and the unchanged partOffset of -50 gives it t 3. T stays the count of the
        // whole range, not 1.
        plan->first = plan->last = plan->first + n;
        return Status::success();
    }
    if (o.frameGiven->count() > 0) {
        return failure("--frame picks one frame: it needs a still input or a still output");
    }
    return Status::success();
}

// What the render gave, on one line as a video tool ends.
void printSummary(const std::string& output, int64_t frames, double seconds, int jobs) {
    struct stat st {};
    // A size is shown for a regular file. Standard output, a pipe, or a name pattern that is not
    // itself a file leaves the text empty and the line ends after the name.
    const bool sized = output != "-" && stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    char size[32] = "";
    if (sized) {
        const double bytes = static_cast<double>(st.st_size);
        // The units are multiples of 1024: 1536 bytes print as 1.5 KiB, and less than 1024 bytes
        // are shown exactly.
        if (bytes >= 1024.0 * 1024.0) {
            std::snprintf(size, sizeof size, ", %.1f MiB", bytes / (1024.0 * 1024.0));
        } else if (bytes >= 1024.0) {
            std::snprintf(size, sizeof size, ", %.1f KiB", bytes / 1024.0);
        } else {
            std::snprintf(size, sizeof size, ", %lld bytes", static_cast<long long>(st.st_size));
        }
    }
    // A render too short for the clock to measure shows 0 frames per second instead of dividing by
    // zero.
    const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    std::fprintf(stderr, "tinctor: %" PRId64 " frame%s in %.2fs (%.1f fps, %d job%s) to %s%s\n",
                 frames, frames == 1 ? "" : "s", seconds, fps, jobs, jobs == 1 ? "" : "s",
                 output == "-" ? "standard output" : output.c_str(), size);
}

Status setLogLevel(const std::string& name) {
    struct Level {
        const char* name;
        int level;
    };
    static constexpr Level kLevels[] = {
        {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
        {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
        {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},     {"trace", AV_LOG_TRACE},
    };
    for (const Level& l : kLevels) {
        if (name == l.name) {
            // The level belongs to FFmpeg's library as a whole and not to one reader or writer, so
            // it holds for the rest of the process.
            av_log_set_level(l.level);
            return Status::success();
        }
    }
    return failure(
        "--loglevel '%s': expected quiet, panic, fatal, error, warning, info, verbose, debug or "
        "trace",
        name.c_str());
}

// The formulas from the options, compiled; a failed channel is shown, and stops the render
// unless --force.
Status compileFormulas(const Module& module, const RenderOptions& o, ParamBlock* params) {
    Status built = buildParams(module, o.formulas, params);
    if (!built.ok) return built;
    const FormulaChecks checks = checkFormulas(module, *params);
    // A failing channel that is not used does not stop the render. With --force the diagnostics
    // are still printed and the render goes on.
    if (anyUsedChannelFailed(checks)) {
        printDiagnostics(stderr, *params, checks);
        if (!o.force) return failure("the formulas do not compile (--force renders them anyway)");
    }
    return Status::success();
}

// What can be said of the output and the jobs before the input is opened.
Status checkOutput(const RenderOptions& o, OutputKind kind) {
    // An unknown name passes when --format says what to write. Standard output passes here too, as
    // it has no name to judge by.
    if (kind == OutputKind::Unknown && o.format.empty() && o.output != "-") {
        return failure(
            "cannot tell a video or picture format from the name '%s' (try .mkv, "
            ".mp4, .png, .bgra or frames%%04d.png)",
            o.output.c_str());
    }
    if (kind == OutputKind::AudioOnly) return refuseAudioOnly(o.output);
    if (o.jobs < 0) {
        return failure(
            "--jobs %d: a count cannot be negative (0: one for each CPU this process may use)",
            o.jobs);
    }
    if (o.jobs > kMaxJobs) {
        return failure("--jobs %d: too many; at most %d (0: one for each CPU this process may use)",
                       o.jobs, kMaxJobs);
    }
    struct stat existing {};
    // Under -n the output is looked up before the input is opened, so an existing file is refused
    // without any decoding.
    if (o.noOverwrite && o.output != "-" && stat(o.output.c_str(), &existing) == 0) {
        return failure("'%s' exists, and -n keeps it", o.output.c_str());
    }
    return checkNotSameFrames(o.input, o.output);
}

// How the frame index reads the input: as the reader does.
Status indexOptions(const RenderOptions& o, ReadOptions* read) {
    // These must match what openSource passes to the reader: with another format or rate, the
    // index could number frames differently from the ones rendered.
    read->format = o.inputFormat;
    return o.rate.empty() ? Status::success() : parseRate(o.rate, &read->rate);
}

// --chunk and --numbering, checked before anything is opened; the chunk of a clip that FFmpeg
// decodes is planned here, from the clip's frame index.
Status prepareChunk(const RenderOptions& o, const Window& window, ChunkRequest* request,
                    ChunkPlan* chunk) {
    // An empty value is accepted and means the default, cut for a window and clip for a chunk.
    if (!o.numbering.empty() && o.numbering != "cut" && o.numbering != "clip") {
        return failure("--numbering '%s': expected cut or clip", o.numbering.c_str());
    }
    // Numbering by the clip takes a separate pass over the input to find the window's place in it,
    // which a pipe cannot give.
    if (o.numbering == "clip" && window.given() && o.input == "-") {
        return failure("--numbering clip needs a file: standard input can be read only once");
    }
    // The remaining checks concern chunks. Without --chunk the request and the plan keep their
    // defaults, and renderFrames later tells by request->given().
    if (o.chunk.empty()) return Status::success();
    Status status = parseChunk(o.chunk, request);
    if (!status.ok) return status;
    if (o.numbering == "cut") {
        return failure(
            "--chunk numbers the frames as the whole clip does, so that the chunks join into one "
            "render: leave out --numbering cut");
    }
    if (window.given()) {
        return failure(
            "--chunk picks its own frames of the clip: leave out --start and --duration");
    }
    if (o.frameGiven->count() > 0)
        return failure("--chunk renders frames of a clip: leave out --frame");
    if (o.input == "-")
        return failure("--chunk needs a file: standard input can be read only once");
    // FFmpeg picks the container from the format name or the file name. With "-" there is no name
    // to go by, so --format has to decide. A null result is tested first, as strcmp needs a muxer.
    const AVOutputFormat* muxer =
        av_guess_format(o.format.empty() ? nullptr : o.format.c_str(),
                        o.output == "-" ? nullptr : o.output.c_str(), nullptr);
    if (muxer == nullptr ||
        (std::strcmp(muxer->name, "matroska") != 0 && std::strcmp(muxer->name, "nut") != 0)) {
        return failure(
            "--chunk writes Matroska (.mkv) or NUT (.nut), whose tags carry what tinctor join "
            "checks; '%s' is neither",
            o.output.c_str());
    }
    // The test pattern and raw BGRA need no frame index: their length is known once they are open,
    // and planChunk plans them then.
    if (o.input.empty() || isRawInput(o)) return Status::success();
    ReadOptions read;
    status = indexOptions(o, &read);
    if (!status.ok) return status;
    return planDecodedChunk(*request, o.input, read, !o.quiet, chunk);
}

// A chunk's frames, and the record it carries for tinctor join.
Status planChunk(const RenderOptions& o, const ParamBlock& params, const SourceInfo& info,
                 bool decoded, const ChunkRequest& request, ChunkPlan* chunk, RenderPlan* plan,
                 Tags* tags) {
    // A decoded clip's chunk was planned by prepareChunk, because its reader needed the cut to
    // open. Other sources are planned here from their count, and this must happen before
    // planChunkFrames uses the chunk.
    if (!decoded) {
        if (info.frameCount <= 0) {
            return failure(
                "--chunk needs the clip's length, and '%s' is a stream of unknown length",
                o.input.c_str());
        }
        Status planned = planCountedChunk(request, info.frameCount, chunk);
        if (!planned.ok) return planned;
    }
    // The 0 stands for no --total. This call settles plan->total, which goes into the hash below,
    // so it has to come first.
    planChunkFrames(*chunk, o.totalGiven->count() > 0 ? o.total : 0, plan);
    ChunkRecord record;
    record.version = TINCTOR_VERSION;
    record.index = request.index;
    record.count = request.count;
    record.firstFrame = chunk->first;
    record.frames = chunk->frames;
    record.clipFrames = chunk->clipFrames;
    // Formulas and settings, frame size and T enter the hash together, so chunks rendered with a
    // different --total get different records even when the formulas agree.
    record.parameters = hashParameters(params, info.width, info.height, plan->total);
    record.upright = info.turnedUpright;
    // The pattern has no file to identify, so a description of what determines its frames takes
    // that place, for example "the test pattern, 320x240, 50 frames at 25/1".
    if (o.input.empty()) {
        char id[96];
        std::snprintf(id, sizeof id, "the test pattern, %dx%d, %" PRId64 " frames at %d/%d",
                      info.width, info.height, info.frameCount, info.rate.numerator,
                      info.rate.denominator);
        record.sourceId = id;
    } else {
        // With a null buffer realpath allocates the result, which is freed here after it has been
        // copied. If it fails, the path is recorded as typed, and freeing a null pointer does
        // nothing.
        char* absolute = realpath(o.input.c_str(), nullptr);
        record.source = absolute != nullptr ? absolute : o.input;
        std::free(absolute);
        Status identified = identifySource(o.input, &record.sourceId);
        if (!identified.ok) return identified;
        // The mark tells raw frames from a decoded clip, as the same bytes can be read either way
        // and give different pictures.
        if (!decoded) record.sourceId = kRawSourceMark + record.sourceId;
    }
    *tags = chunkTags(record);
    return Status::success();
}

// --numbering clip on a window by time: its frames keep their numbers in the whole clip, and T
// is the clip's count.
Status numberAsClip(const RenderOptions& o, const SourceInfo& info, MediaReader* media,
                    const Window& window, RenderPlan* plan) {
    if (o.numbering != "clip" || !window.given()) return Status::success();
    // These starting values suit a source that counts its frames: its info holds the length of the
    // whole input even under a window. For a decoded clip both are replaced below.
    int64_t first = 0, clipFrames = info.frameCount;
    if (media != nullptr) {
        ReadOptions read;
        Status numbered = indexOptions(o, &read);
        if (numbered.ok) {
            numbered =
                numberWindowInClip(o.input, read, media->windowStartPts(), &first, &clipFrames);
        }
        if (!numbered.ok) return numbered;
    }
    // This replaces the offset set by planFrames, so it must run after it. A decoded window starts
    // at source index 0, so the clip's number of its first frame is added. A counted source
    // already uses the clip's numbers: frame 50 gets t 50 once the offset of -50 is reset to 0.
    plan->partOffset = media != nullptr ? first : 0;
    // A T given by the user stands. Otherwise the clip's count replaces the window's, and the
    // total is no longer unknown.
    if (o.totalGiven->count() == 0 && clipFrames > 0) {
        plan->total = static_cast<int32_t>(std::min<int64_t>(clipFrames, INT32_MAX));
        plan->totalUnknown = false;
    }
    return Status::success();
}

// The input through the filter into the output: the source opened, its frames planned, the
// sink opened, the frames rendered.
Status renderFrames(const Module& module, const ParamBlock& params, const RenderOptions& o,
                    OutputKind kind, const Window& window) {
    const auto started = std::chrono::steady_clock::now();
    // The owners are declared before what depends on them, since locals are destroyed in reverse
    // order: the sink goes first, then the packets, then the source. The media pointer borrows
    // from source and owns nothing.
    std::unique_ptr<FrameSource> source;
    MediaReader* media = nullptr;
    RenderPlan plan;
    PacketQueue carriedPackets;  // outlives the sink that takes them
    std::unique_ptr<FrameSink> sink;
    ChunkRequest chunk;
    ChunkPlan chunkPlan;
    Tags tags;
    Status status = prepareChunk(o, window, &chunk, &chunkPlan);
    // Without --chunk the cut is the default one. For a decoded chunk it comes from prepareChunk,
    // so that call cannot be moved below this one.
    if (status.ok) status = openSource(o, window, chunkPlan.cut, &source, &media);
    if (status.ok) {
        // The size is checked on what the source really delivers, as a clip's own dimensions are
        // not known before it is opened. The last argument names the origin of the size: the
        // option or the file.
        status = checkFrameBudget(
            source->info().width, source->info().height,
            o.input.empty() || o.sizeGiven->count() > 0 ? "--size" : o.input.c_str());
    }
    if (status.ok && source->info().depth > 8 && !o.quiet) {
        // The filter's channels are bytes by design; deeper pictures lose their low bits.
        std::fprintf(stderr,
                     "tinctor: note: '%s' has %d bits per channel and the filter works on 8: the "
                     "frames are filtered and written with 8 (the colour tags are kept)\n",
                     o.input.c_str(), source->info().depth);
    }
    if (status.ok) {
        status = planFrames(o, source->info(), kind, window, media != nullptr,
                            readsFrameCount(params), &plan);
    }
    // The two branches exclude each other: a chunk already has the clip's numbering from its plan,
    // while numberAsClip adjusts a window by time.
    if (status.ok && chunk.given()) {
        status =
            planChunk(o, params, source->info(), media != nullptr, chunk, &chunkPlan, &plan, &tags);
        media = nullptr;  // a chunk is its video alone: the join adds the rest once
    } else if (status.ok) {
        status = numberAsClip(o, source->info(), media, window, &plan);
    }
    if (status.ok) {
        // A null queue tells the reader that the other streams are not wanted. That is the case
        // under --no-audio and for outputs that are not video, such as stills and raw frames.
        PacketQueue* packets = o.noAudio || kind != OutputKind::Video ? nullptr : &carriedPackets;
        status = openSink(o, source->info(), media, packets, tags, &sink);
    }
    if (!status.ok) return status;

    // The plan holds bare pointers to the module, the parameters, the source and the sink, so
    // their owners have to stay alive until runRenderPlan returns.
    plan.module = &module;
    plan.params = &params;
    plan.source = source.get();
    plan.sink = sink.get();
    plan.jobs = o.jobs > 0 ? o.jobs : usableCpuCount();
    plan.quiet = o.quiet;
    int64_t written = 0;
    status = runRenderPlan(plan, &written);
    if (!status.ok) return status;
    // The warning is read after the run, when decoding has met the damage. It is printed even
    // under --quiet.
    if (!source->warning().empty()) {
        std::string warning = source->warning();
        // The count is known only once decoding stops: the formulas were given the announced
        // one, which the user should know before trusting what T made of it.
        if (readsFrameCount(params) && o.totalGiven->count() == 0 && written < plan.total) {
            // If the header announces 100 frames and 97 are written, the note says that T was 100
            // and suggests --total 97. It is left out when --total was given or no formula reads
            // the count.
            char told[200];
            std::snprintf(told, sizeof told,
                          "; T was %" PRId32 ", the count its header announces, not the %" PRId64
                          " frames rendered (--total %" PRId64 " renders them with that T)",
                          plan.total, written, written);
            warning += told;
        }
        std::fprintf(stderr, "tinctor: warning: %s\n", warning.c_str());
    }
    if (!o.quiet) {
        // The time runs from before the input was opened, so planning a chunk and indexing a clip
        // count towards it and lower the frames per second shown.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        printSummary(o.output, written, took.count(), plan.jobs);
    }
    return Status::success();
}

Status render(const Module& module, const RenderOptions& o) {
    const OutputKind kind = classifyOutput(o.output, o.format);
    ParamBlock params;
    Window window;
    // The log level comes first so that it already governs FFmpeg's messages in the steps after
    // it. Formulas, output and window are checked before renderFrames opens the input.
    Status status = setLogLevel(o.loglevel);
    if (status.ok) status = compileFormulas(module, o, &params);
    if (status.ok) status = checkOutput(o, kind);
    if (status.ok) status = parseWindow(o, &window);
    if (status.ok) status = renderFrames(module, params, o, kind, window);
    return status;
}

}  // namespace

namespace {

// What is read and written, and how it is encoded.
void addMediaOptions(CLI::App* render, RenderOptions* o) {
    // This argument is not required: an empty path is what selects the test pattern in openSource.
    render->add_option("INPUT", o->input,
                       "Input file (anything FFmpeg decodes, or .bgra; - for standard input); "
                       "none: the test pattern");
    render
        ->add_option("-o,--output", o->output,
                     "Output file: .png (alpha kept) or another still, frames%04d.png (an "
                     "image sequence from 0), .mkv (FFV1, lossless, alpha kept), .mp4 "
                     "(H.264), .mov (ProRes 4444, alpha kept), .webm (VP9, alpha kept), .gif, "
                     ".y4m, .bgra, or - for standard output (with --format)")
        ->required()
        ->option_text("OUTPUT");
    render
        ->add_option("-f,--format", o->format,
                     "Output format by name (nut, matroska, mp4, bgra ...), for - or a name "
                     "without its extension")
        ->option_text("NAME");
    render
        ->add_option("--input-format", o->inputFormat,
                     "Input format by name (bgra for raw frames), when it cannot be told")
        ->option_text("NAME");
    render->add_option("-c,--codec", o->codec, "Video encoder by name (libx265, mpeg4 ...)")
        ->option_text("NAME");
    render
        ->add_option("--crf", o->crf,
                     "Constant rate factor of encoders that have one (H.264: 18, VP9: 31)")
        ->option_text("N");
    render->add_option("--quality", o->quality, "Fixed quantiser of other encoders (1: best)")
        ->option_text("Q");
    render->add_flag("--no-audio", o->noAudio, "Leave out the input's audio and other streams");
}

// Which frames are rendered, how they are numbered, and their size and rate.
void addFrameOptions(CLI::App* render, RenderOptions* o) {
    render
        ->add_option("--start", o->start,
                     "Begin at this time of the input (seconds or H:M:S); t counts from 0 there "
                     "unless --numbering clip")
        ->option_text("TIME");
    render->add_option("--duration", o->duration, "Render this much of the input (seconds)")
        ->option_text("TIME");
    render
        ->add_option("--numbering", o->numbering,
                     "Frame numbers of a cut: cut (t is 0 at the cut's first frame, T the cut's "
                     "frame count; the default) or clip (t and T are the whole clip's, so a cut "
                     "renders as it does in the whole clip; the default with --chunk)")
        ->option_text("WHICH");
    render
        ->add_option("--chunk", o->chunk,
                     "Render the K-th of N ranges of equal frame counts of the clip (K from 1), "
                     "numbered as the whole clip, video alone, into .mkv or .nut; tinctor join "
                     "puts the chunks together with the clip's sound and other streams")
        ->option_text("K/N");
    // The option handle is kept along with the value, because its count() tells a size that was
    // typed from the default. The same goes for length, frame and total below. openSource and
    // planFrames call count() on these handles without a null test, so they must be set before a
    // render runs.
    o->sizeGiven = render
                       ->add_option("--size", o->size,
                                    "Frame size of raw BGRA input and the test pattern (default "
                                    "320x240); scales other input")
                       ->option_text("WxH");
    o->lengthGiven =
        render->add_option("--length", o->length, "Frames of the test pattern (default 50)")
            ->option_text("N");
    render
        ->add_option("--rate", o->rate,
                     "Frames per second of an image sequence, raw BGRA input and the test pattern "
                     "(default 25)")
        ->option_text("FPS");
    o->frameGiven = render
                        ->add_option("--frame", o->frame,
                                     "Frame number (t) of a still input, or the frame of a "
                                     "clip to write to a still output")
                        ->option_text("N");
    o->totalGiven =
        render
            ->add_option(
                "--total", o->total,
                "Frame count (T) given to the filter (default: the "
                "frames rendered, 1 for a still; for a pipe, needed when a formula reads T)")
            ->option_text("T");
}

// How the render goes about it: threads, replacing, messages, damaged input, rotation.
void addConductOptions(CLI::App* render, RenderOptions* o) {
    render
        ->add_option("-j,--jobs", o->jobs,
                     "Frames rendered at once (default: the CPUs this process may use)")
        ->option_text("N");
    // The handle is needed so that -y can exclude this flag; giving both is then an error of the
    // command line.
    CLI::Option* keep = render->add_flag("-n,--no-overwrite", o->noOverwrite,
                                         "Refuse to replace an existing output");
    // ffmpeg's users type -y by habit; replacing is what happens anyway.
    render->add_flag("-y,--overwrite", o->overwrite, "Replace an existing output (the default)")
        ->excludes(keep);
    render
        ->add_option("--loglevel", o->loglevel,
                     "FFmpeg's own messages: quiet (default), error, warning, info, verbose, "
                     "debug")
        ->option_text("LEVEL");
    render->add_flag("-q,--quiet", o->quiet, "No progress, notes or summary");
    render->add_flag("--force", o->force,
                     "Render even when a formula does not compile (its channel yields 0)");
    render->add_flag("--strict", o->strict,
                     "Fail, writing nothing, when the input ends before the frame count its "
                     "container states, or a packet does not decode (a damaged clip); without it "
                     "a warning");
    // Three outcomes come from two flags: either one forces its behaviour, and with neither
    // openSource decides by the output's format and by whether a chunk is rendered.
    CLI::Option* turn = render->add_flag(
        "--autorotate", o->autorotate,
        "Turn a rotated clip's pictures upright (the default where the output cannot record "
        "the rotation; .mp4 and .mov record it)");
    render->add_flag("--no-autorotate", o->noAutorotate, "Keep a rotated clip's pictures as stored")
        ->excludes(turn);
}

}  // namespace

// The groups bind their options to the fields of *o by address, so it must stay in place until the
// command has run.
CLI::App* addRenderCommand(CLI::App* app, RenderOptions* o) {
    CLI::App* render = app->add_subcommand(
        "render",
        "Filter a still, an image sequence, a video, raw BGRA or the built-in test pattern");
    addMediaOptions(render, o);
    addFrameOptions(render, o);
    addConductOptions(render, o);
    addFormulaOptions(render, &o->formulas);
    return render;
}

int runRenderCommand(const Module& module, const RenderOptions& o, Status* status) {
    *status = render(module, o);
    // The reason for a failure stays in *status for the caller to print; the exit code just tells
    // success from failure.
    return status->ok ? 0 : 1;
}
