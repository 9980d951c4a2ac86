// Frame rendering: the per-frame context (sliders, maps, random generator, cells) and the walk
// over the source bounds that runs the channel programs for every pixel.
#include "engine/render.h"

#include <cstdlib>
#include <cstring>

#include "engine/bands.h"
#include "engine/row_walk.h"
#include "host/platform.h"
#include "ops/functions.h"
#include "ops/machine.h"
#include "ops/native/native_code.h"
#include "ops/random.h"
#include "ops/random_stream.h"

namespace {

// Pixels per row and rows of a map's bounds, 0 when empty; in 64 bits, as the bounds are the
// host's and may be anything.
int64_t boundsWidth(const HostRect& r) {
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    return w > 0 ? w : 0;
}
int64_t boundsHeight(const HostRect& r) {
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return h > 0 ? h : 0;
}

// A map whose rows are shorter than its width (rows overlapping in memory) or that has no
// pixels cannot be walked as the host describes it.
bool mapIsWalkable(const HostPixMap& map) {
    if (boundsWidth(map.bounds) == 0 || boundsHeight(map.bounds) == 0) return true;
    if (map.pixels == nullptr) return false;
    return boundsHeight(map.bounds) == 1 ||
           std::llabs(static_cast<int64_t>(map.rowBytes)) >= 4 * boundsWidth(map.bounds);
}

// The bytes a walkable map spans, as addresses: [first, last).
struct ByteSpan {
    uintptr_t first, last;
};
ByteSpan spanOf(const HostPixMap& map) {
    const int64_t w = boundsWidth(map.bounds), h = boundsHeight(map.bounds);
    const auto start = reinterpret_cast<uintptr_t>(map.pixels);
    if (w == 0 || h == 0) return {start, start};
    const uintptr_t lastRow =
        start + static_cast<uintptr_t>(static_cast<int64_t>(map.rowBytes) * (h - 1));
    const uintptr_t low = map.rowBytes < 0 ? lastRow : start;
    const uintptr_t high = map.rowBytes < 0 ? start : lastRow;
    return {low, high + static_cast<uintptr_t>(4 * w)};
}

bool mapsOverlap(const HostPixMap& source, const HostPixMap& destination) {
    const ByteSpan a = spanOf(source), b = spanOf(destination);
    return a.first < a.last && b.first < b.last && a.first < b.last && b.first < a.last;
}

// Vector code gathers source pixels by 32-bit offsets from the first, and takes its random
// numbers from a stream that follows the generator's indexes as drawing keeps them.
bool vectorRowUsable(const VectorRow& row, const FilterState& s) {
    if (row.run == nullptr) return false;
    if (row.gathersByOffset) {
        const int64_t rows = static_cast<int64_t>(s.bottom) - s.top;
        const int64_t width = static_cast<int64_t>(s.right) - s.left;
        const int64_t reach = rows * std::llabs(static_cast<int64_t>(s.srcRowBytes)) + 4 * width;
        if (reach >= int64_t{1} << 31) return false;
    }
    return row.drawsPerPixel == 0 || RandomStream().startAt(s);
}

}  // namespace

int32_t callProgram(const ChannelProgram* program, FilterState* state) {
    DecodedProgram decoded;
    decodeProgram(*program, decoded);
    return runProgram(decoded, *state);
}

void prepareFrame(HostVideoRecord* video, FilterState* state, const ParamBlock* params) {
    FilterState& s = *state;
    for (int i = 0; i < 8; ++i) s.ctl[i] = params->sliderValue[i];
    for (int k = 0; k < 4; ++k) {
        buildMapTable(static_cast<uint16_t>(s.ctl[2 * k + 1]), static_cast<uint16_t>(s.ctl[2 * k]),
                      s.mapTable[k]);
    }
    s.rndIndexA = 0;
    s.rndIndexB = 31;
    seedRandom(video->part, s);
    clearCells(s);
}

bool renderFrame(HostVideoRecord* video, FilterState* state, const ParamBlock* params) {
    FilterState& s = *state;
    HostPixMap* source = hostBlock<HostPixMap>(video->source);
    HostPixMap* destination = hostBlock<HostPixMap>(video->destination);
    if (source == nullptr || destination == nullptr) return true;  // nothing to render into

    if (s.frame != video->part && video->frameCallback != nullptr) {
        video->frameCallback(video->part, video->source, source, video->privateData);
    }
    if (!mapIsWalkable(*source)) return true;

    s.left = source->bounds.left;
    s.right = source->bounds.right;
    s.top = source->bounds.top;
    s.bottom = source->bounds.bottom;
    s.channelMin = 0;
    s.channelMax = 4;
    s.frameMin = 0;
    s.frame = video->part;
    s.frameMax = video->total;
    s.srcRowBytes = source->rowBytes;
    s.dstRowBytes = destination->rowBytes;
    s.srcBase = source->pixels;

    FrameWalk walk;
    walk.single = params->singleExpression != 0;
    walk.dstBase = destination->pixels;
    const bool destinationUsable = mapIsWalkable(*destination);
    walk.writeColumns = destinationUsable ? boundsWidth(destination->bounds) : 0;
    walk.writeRows = destinationUsable ? boundsHeight(destination->bounds) : 0;

    // Decoded once per frame; the pixel loop then runs without a check or a lookup.
    DecodedProgram programs[4];
    for (int c = walk.single ? 3 : 0; c < 4; ++c) decodeProgram(s.program[c], programs[c]);

    // Machine code for the programs when there is any; it gives the interpreter's results. It
    // reads a pixel's source bytes once for its four programs, and bands read the source while
    // others write, so neither runs when the destination can change the source under them.
    const bool overlapping = destinationUsable && mapsOverlap(*source, *destination);
    if (nativeCodeEnabled() && !overlapping) {
        walk.vector = vectorRowFor(programs, walk.single, s);
        if (!vectorRowUsable(walk.vector, s)) walk.vector = VectorRow{};
        if (walk.vector.run == nullptr) walk.native = nativeRowFor(programs, walk.single, s);
    }
    ThreadedProgram threaded[4];  // the interpreter's form, made only when it runs
    if (walk.native.run == nullptr && walk.vector.run == nullptr) {
        for (int c = walk.single ? 3 : 0; c < 4; ++c) threadProgram(programs[c], threaded[c]);
    }
    walk.threaded = threaded;

    placeAtRow(walk, s, s.top);
    const int32_t bands = overlapping ? 1 : bandsFor(walk, s, programs);
    if (bands > 1) return renderBands(walk, s, programs, bands);
    bool first = true;  // the platform makes the frame's first test in full
    return walkRows(
        walk, s, s.bottom,
        [](void* context) {
            bool& firstOfFrame = *static_cast<bool*>(context);
            const bool waiting = platform::inputWaiting(firstOfFrame);
            firstOfFrame = false;
            return waiting;
        },
        &first);
}
