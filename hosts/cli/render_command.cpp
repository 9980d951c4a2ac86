/*
 * Declares the render subcommand with its options, then turns the parsed values into a render plan
 * and runs it. Control passes from formula and option checks to opening the source, choosing the
 * frames from what the source reports, opening the sink and starting the pipeline; the first
 * failure ends the run. The sink comes last because it takes its size and rate from the source.
 * addRenderCommand must have filled the same RenderOptions beforehand, since later steps ask its
 * stored option handles whether an option was given.
 */
#include "hosts/cli/render_command.h"

#include <cinttypes>
#include <climits>
#include <memory>
#include <thread>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "hosts/cli/diagnostics.h"
#include "hosts/cli/media_reader.h"
#include "hosts/cli/media_writer.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/raw_bgra.h"
#include "hosts/cli/render_pipeline.h"
#include "hosts/cli/test_pattern.h"

namespace {

constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
constexpr int64_t kMaxLength = 1000000;
constexpr int kMaxJobs = 256;

// An empty text leaves *rate as the caller set it, which is how the default rate survives when
// --rate is absent.
Status parseRate(const std::string& text, FrameRate* rate) {
    if (text.empty()) return Status::success();
    AVRational r{};
    // The order matters: zero or negative parts are refused before av_q2d divides by the
    // denominator. The rate stays a fraction, so 30000/1001 is not rounded.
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

// *width and *height carry the defaults in and the result out. Without --size the defaults still
// go through checkFrameSize, and on failure both keep their old values.
Status parseSize(const RenderOptions& o, int* width, int* height) {
    // Held in 64 bits so the range tests below see the full number before it is narrowed to int.
    int64_t w = *width, h = *height;
    if (o.sizeGiven->count() > 0) {
        const char* text = o.size.c_str();
        if (!parseFrameSize(text, &w, &h)) {
            // Reached only once the parser has refused the text; the dash merely selects a more
            // precise message.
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
    Status checked = checkFrameSize(w, h, "--size");
    if (!checked.ok) return checked;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return Status::success();
}

// Picks the source from the input's name: none gives the test pattern, a .bgra name the raw
// reader, and the rest goes to the media reader. Options that the chosen source would not use,
// such as --length with an input, are refused rather than ignored. *source is set only on success.
Status openSource(const RenderOptions& o, std::unique_ptr<FrameSource>* source) {
    FrameRate rate;
    // Parsed ahead of the choice of source, so a malformed --rate is reported as such even for
    // media input, where a valid one is refused further down.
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
    if (isRawBgraPath(o.input)) {
        if (o.sizeGiven->count() == 0) {
            return failure("'%s': raw BGRA input needs its frame size, given with --size WxH",
                           o.input.c_str());
        }
        // These zeros never reach the reader: --size is known to be given here, so parseSize
        // replaces them or fails.
        int width = 0, height = 0;
        Status sized = parseSize(o, &width, &height);
        if (!sized.ok) return sized;
        auto raw = std::make_unique<RawBgraReader>();
        Status opened = raw->open(o.input, width, height, rate);
        if (!opened.ok) return opened;
        *source = std::move(raw);
        return Status::success();
    }
    if (!o.rate.empty())
        return failure("--rate sets the rate of raw BGRA input and the test pattern");
    // Both stay 0 when --size is absent, which hands the media reader no requested size.
    int width = 0, height = 0;
    if (o.sizeGiven->count() > 0) {
        Status sized = parseSize(o, &width, &height);
        if (!sized.ok) return sized;
    }
    auto media = std::make_unique<MediaReader>();
    Status opened = media->open(o.input, width, height);
    if (!opened.ok) return opened;
    media->setStrict(o.strict);
    *source = std::move(media);
    return Status::success();
}

// The output takes the source's frame size and rate, so the source has to be open first. *sink is
// set only on success.
Status openSink(const std::string& path, const SourceInfo& info, int jobs,
                std::unique_ptr<FrameSink>* sink) {
    if (classifyOutput(path) == OutputKind::Raw) {
        auto raw = std::make_unique<RawBgraWriter>();
        Status opened = raw->open(path);
        if (!opened.ok) return opened;
        *sink = std::move(raw);
        return Status::success();
    }
    auto media = std::make_unique<MediaWriter>();
    // This is the --jobs value as typed, so it is 0 when one thread per core is wanted; the core
    // count is worked out later, for the render plan only.
    media->setEncoderThreads(jobs);
    Status opened = media->open(path, info.width, info.height, info.rate);
    if (!opened.ok) return opened;
    *sink = std::move(media);
    return Status::success();
}

// Which input frames are rendered and with which part and total.
Status planFrames(const RenderOptions& o, const SourceInfo& info, OutputKind output,
                  RenderPlan* plan) {
    // The limits on --frame and --total come before any use of them, because parts and totals are
    // 32-bit and the casts below would otherwise cut off larger values.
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
    // A count of 0 marks a length that is not known. Past this check, either --total was given or
    // the count is above 0.
    if (info.frameCount == 0 && o.totalGiven->count() == 0) {
        return failure(
            "'%s' can be read only once, so its frame count is not known: give it with "
            "--total",
            o.input.c_str());
    }
    // Judged by the frame count alone, so a clip of one frame is treated as a still too.
    const bool stillInput = info.frameCount == 1;
    if (stillInput) {
        plan->first = plan->last = 0;
        // Input frame 0 is the one read, and the offset gives it its part number: --frame 7 on a
        // still renders frame 0 as part 7.
        plan->partOffset = o.frameGiven->count() > 0 ? o.frame : 0;
        plan->total = static_cast<int32_t>(o.totalGiven->count() > 0 ? o.total : 1);
        return Status::success();
    }
    plan->total = static_cast<int32_t>(
        o.totalGiven->count() > 0 ? o.total : std::min<int64_t>(info.frameCount, INT32_MAX));
    // A still output takes one frame of the clip. partOffset stays 0, so --frame 7 reads input
    // frame 7 and renders it as part 7, while the total remains that of the whole clip.
    if (output == OutputKind::Still) {
        const int64_t n = o.frameGiven->count() > 0 ? o.frame : 0;
        // With an unknown length this test cannot be made; runRenderPlan then fails if the input
        // ends before frame n.
        if (info.frameCount > 0 && n >= info.frameCount) {
            return failure("--frame %" PRId64 ": the input has %" PRId64 " frames (0..%" PRId64 ")",
                           n, info.frameCount, info.frameCount - 1);
        }
        plan->first = plan->last = n;
        return Status::success();
    }
    if (o.frameGiven->count() > 0) {
        return failure("--frame picks one frame: it needs a still input or a still output");
    }
    // Clip to clip keeps the plan's default range, 0 to INT64_MAX, so rendering goes on until the
    // source reports its end.
    return Status::success();
}

}  // namespace

// The parser writes into *o when it parses, so *o must outlive that. The option handles stored in
// *o belong to the app, which in turn must still exist when runRenderCommand asks for their
// counts.
CLI::App* addRenderCommand(CLI::App* app, RenderOptions* o) {
    CLI::App* render = app->add_subcommand(
        "render",
        "Filter a still, an image sequence, a video, raw BGRA or the built-in test pattern");
    render->add_option("INPUT", o->input,
                       "Input file (anything FFmpeg decodes, or .bgra); none: the test pattern");
    render
        ->add_option("-o,--output", o->output,
                     "Output file: .png (alpha kept) or another still, frames%04d.png (an "
                     "image sequence from 0), .mkv (FFV1, lossless, alpha kept), .mp4 "
                     "(H.264), or .bgra")
        ->required()
        ->option_text("OUTPUT");
    // The handle is kept because the value alone cannot tell an option that was typed from one
    // left at its default.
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
                     "Frames per second of raw BGRA input and the test pattern (default 25)")
        ->option_text("FPS");
    o->frameGiven = render
                        ->add_option("--frame", o->frame,
                                     "Frame number (t) of a still input, or the frame of a "
                                     "clip to write to a still output (default 0)")
                        ->option_text("N");
    o->totalGiven = render
                        ->add_option("--total", o->total,
                                     "Frame count (T) given to the filter (default: the "
                                     "clip's, 1 for a still; needed for a pipe)")
                        ->option_text("T");
    render->add_option("-j,--jobs", o->jobs, "Frames rendered at once (default: the core count)")
        ->option_text("N");
    render->add_flag("-q,--quiet", o->quiet, "No progress display");
    render->add_flag("--force", o->force,
                     "Render even when a formula does not compile (its channel yields 0)");
    render->add_flag("--strict", o->strict,
                     "Fail, writing nothing, when the input ends before the frames its header "
                     "announces (a damaged clip); without it a warning");
    addFormulaOptions(render, &o->formulas);
    return render;
}

// Returns the exit code: 1 whenever *status holds a failure, 0 otherwise.
int runRenderCommand(const Module& module, const RenderOptions& o, Status* status) {
    ParamBlock params;
    *status = buildParams(module, o.formulas, &params);
    if (!status->ok) return 1;
    const FormulaChecks checks = checkFormulas(module, params);
    if (anyUsedChannelFailed(checks)) {
        // Printed with --force as well, so a forced render still shows which formulas failed.
        printDiagnostics(stderr, params, checks);
        if (!o.force) {
            *status = failure("the formulas do not compile (--force renders them anyway)");
            return 1;
        }
    }
    const OutputKind kind = classifyOutput(o.output);
    if (kind == OutputKind::Unknown) {
        *status = failure(
            "cannot tell a video or picture format from the name '%s' (try .mkv, "
            ".mp4, .png, .bgra or frames%%04d.png)",
            o.output.c_str());
        return 1;
    }
    // 0 passes both limits and is replaced by the core count when the plan is filled in.
    if (o.jobs < 0) {
        *status = failure("--jobs %d: a count cannot be negative (0: one for each core)", o.jobs);
        return 1;
    }
    if (o.jobs > kMaxJobs) {
        *status =
            failure("--jobs %d: too many; at most %d (0: one for each core)", o.jobs, kMaxJobs);
        return 1;
    }
    *status = checkNotSameFile(o.input, o.output);
    // The source and the sink are opened only after this comparison of the two paths.
    if (!status->ok) return 1;

    // The plan holds plain pointers to the source and the sink; these owners keep both alive until
    // runRenderPlan has returned, by which time its threads are joined.
    std::unique_ptr<FrameSource> source;
    *status = openSource(o, &source);
    if (!status->ok) return 1;
    *status =
        checkFrameBudget(source->info().width, source->info().height,
                         o.input.empty() || o.sizeGiven->count() > 0 ? "--size" : o.input.c_str());
    // Checked before the sink is opened, and with the option or file that set the size in the
    // message; runRenderPlan repeats the test but can only say "the input".
    if (!status->ok) return 1;
    RenderPlan plan;
    *status = planFrames(o, source->info(), kind, &plan);
    if (!status->ok) return 1;
    std::unique_ptr<FrameSink> sink;
    *status = openSink(o.output, source->info(), o.jobs, &sink);
    if (!status->ok) return 1;

    plan.module = &module;
    plan.params = &params;
    plan.source = source.get();
    plan.sink = sink.get();
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count cannot be told, and the plan needs at least
    // one job.
    plan.jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores > 0 ? cores : 1);
    plan.quiet = o.quiet;
    *status = runRenderPlan(plan);
    // Shown only after a successful render; a failed one reports its error through *status
    // instead.
    if (status->ok && !source->warning().empty()) {
        std::fprintf(stderr, "tinctor: warning: %s\n", source->warning().c_str());
    }
    return status->ok ? 0 : 1;
}
