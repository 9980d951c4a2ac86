/*
 * Runs each BGRA frame through an FFmpeg filter graph that splits it, builds a palette from one
 * copy and maps the other onto it. open() must succeed first, since push() and pull() work on the
 * two ends of the graph that it sets up. The caller pushes a frame, then pulls until nothing comes
 * out.
 */
#include "hosts/cli/media/gif_palette.h"

#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

GifPalette::~GifPalette() {
    avfilter_graph_free(&graph_);
}

Status GifPalette::open(int width, int height, AVRational timeBase) {
    graph_ = avfilter_graph_alloc();
    if (graph_ == nullptr) return failure("out of memory");
    char arguments[128];
    // Five ints of at most 11 characters bring this text to 105 characters, so it fits the buffer.
    std::snprintf(arguments, sizeof arguments,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", width, height,
                  static_cast<int>(AV_PIX_FMT_BGRA), timeBase.num, timeBase.den);
    int error = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                             arguments, nullptr, graph_);
    if (error >= 0) {
        error = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                             nullptr, nullptr, graph_);
    }
    // The half-built graph stays in graph_ for the destructor, which frees its filters too.
    if (error < 0) return failure("%s", avErrorText(error).c_str());
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (outputs == nullptr || inputs == nullptr) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return failure("out of memory");
    }
    // Names are seen from the existing filters: the source's output feeds the parsed chain's open
    // input. avfilter_inout_free frees the name, hence the copy.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // A palette per frame: nothing waits for the end of the clip, and each frame gets the
    // colours it has.
    error = avfilter_graph_parse_ptr(graph_,
                                     "split[a][b];[a]palettegen=stats_mode=single:"
                                     "reserve_transparent=1[p];[b][p]paletteuse=new=1",
                                     &inputs, &outputs, nullptr);
    // Freed before the error is checked, so a failed parse leaks neither list.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (error >= 0) error = avfilter_graph_config(graph_, nullptr);
    if (error < 0) return failure("%s", avErrorText(error).c_str());
    return Status::success();
}

Status GifPalette::push(const AVFrame* bgra) {
    // KEEP_REF takes a new reference and leaves the caller's frame intact, despite the const_cast.
    const int error = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(bgra),
                                                   AV_BUFFERSRC_FLAG_KEEP_REF);
    if (error < 0) return failure("%s", avErrorText(error).c_str());
    return Status::success();
}

bool GifPalette::pull(AVFrame* out) {
    // Both EAGAIN (more input needed) and EOF give false.
    return av_buffersink_get_frame(sink_, out) >= 0;
}
