// BGRA pictures to 8-bit palette pictures for GIF: a palette made for each frame from its own
// colours (one entry kept for transparency), and the picture dithered onto it.
#pragma once

#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/common/status.h"

struct AVFilterGraph;
struct AVFilterContext;

class GifPalette {
  public:
    GifPalette() = default;
    ~GifPalette();
    GifPalette(const GifPalette&) = delete;
    GifPalette& operator=(const GifPalette&) = delete;

    Status open(int width, int height, AVRational timeBase);
    // One BGRA frame in, nullptr at the end of the clip.
    Status push(const AVFrame* bgra);
    // The next palette picture (with its frame's pts) into *out: true, or false when none is
    // ready yet.
    bool pull(AVFrame* out);

  private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};
