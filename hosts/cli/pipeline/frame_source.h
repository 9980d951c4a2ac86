// Where frames come from: a decoded file, a raw BGRA file or the built-in test pattern. Every
// source delivers frames of one size in order; some can also fetch a frame by number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/cli/pipeline/frame.h"
#include "hosts/common/status.h"

struct FrameRate {
    int numerator = 25;
    int denominator = 1;
};

// How the source's YUV numbers map to colour, as FFmpeg's AVCOL_* values (0: not known). An
// untagged YUV source gets the matrix players assume for it.
struct ColourTags {
    int matrix = 0;
    int range = 0;
    int primaries = 0;
    int transfer = 0;
};

struct SourceInfo {
    int width = 0;
    int height = 0;
    int64_t frameCount = 0;  // the clip's length before decoding; 0 when it cannot be known
    FrameRate rate;
    // Frame timestamps count in units of timeBaseNum / timeBaseDen seconds; 0/0: one frame each.
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    ColourTags colour;
    // The shape of one pixel, width:height; 0:0 when not known (square, for most outputs).
    int pixelAspectNum = 0;
    int pixelAspectDen = 0;
    int depth = 8;       // bits of each channel of the source's pictures (the frames have 8)
    bool yuv = false;    // the source's pictures are YUV, so its colour tags describe them
    bool alpha = false;  // the source's pictures carry transparency of their own
    // The turn the source asks its pictures to be shown with (degrees counter-clockwise, as
    // FFmpeg reports it), and whether the frames were turned upright already.
    double rotation = 0;
    bool turnedUpright = false;
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual const SourceInfo& info() const = 0;

    // The next frame into frame->pixels (already info().width x height), or as frame->picture
    // for a developer to turn into them. *end is set, and the frame left alone, when there are
    // no more frames.
    virtual Status read(Frame* frame, bool* end) = 0;

    // A stage for one worker that develops frame->picture into frame->pixels (and drops the
    // picture); null when frames arrive developed.
    virtual std::unique_ptr<FrameStage> developer() { return nullptr; }

    // Frame `index` into pixels, when the source can seek; safe to call from several threads.
    virtual bool readAt(int64_t, uint8_t*) const { return false; }

    // Passes over the next `count` frames without producing them, when the source can seek.
    virtual bool skip(int64_t) { return false; }

    // What the user should know after reading (a clip cut short), empty when all went well.
    virtual std::string warning() const { return {}; }
};
