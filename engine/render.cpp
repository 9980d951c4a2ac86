// Frame rendering: the per-frame context (sliders, maps, random generator, cells) and the walk
// over the source bounds that runs the channel programs for every pixel.
#include "engine/render.h"

#include <cstdlib>
#include <cstring>

#include "host/platform.h"
#include "ops/functions.h"
#include "ops/machine.h"
#include "ops/native/native_code.h"
#include "ops/random.h"

namespace {

uint8_t clampToChannel(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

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

// Native code reads a pixel's source bytes once for its four programs, so it runs only when the
// destination cannot change the source under it.
bool mapsOverlap(const HostPixMap& source, const HostPixMap& destination) {
    const ByteSpan a = spanOf(source), b = spanOf(destination);
    return a.first < a.last && b.first < b.last && a.first < b.last && b.first < a.last;
}

// One row through native code: the pixels the destination covers, then the rest into a scratch
// pixel. The state is left as the interpreter's walk leaves it.
void renderRowNatively(const NativeRow& native, FilterState& s, int64_t writeColumns, bool single) {
    const int64_t width = static_cast<int64_t>(s.right) - s.left;
    s.column = s.left;
    if (width <= 0) return;
    const int64_t written = writeColumns < width ? writeColumns : width;
    // The code counts pixels in an address-sized number: a row wider than that goes in parts.
    constexpr int64_t kMostPerCall = int64_t{1} << 30;
    for (int64_t done = 0; done < written; done += kMostPerCall) {
        const int64_t n = written - done < kMostPerCall ? written - done : kMostPerCall;
        native.run(&s, s.dstRow + 4 * done, static_cast<intptr_t>(n), 4);
    }
    for (int64_t done = written; done < width; done += kMostPerCall) {
        const int64_t n = width - done < kMostPerCall ? width - done : kMostPerCall;
        uint8_t scratch[4];
        native.run(&s, scratch, static_cast<intptr_t>(n), 0);
    }
    if (written > 0) s.dstPixel = s.dstRow + 4 * (written - 1);
    s.channel = single ? s.channelMin : s.channelMax;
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
    s.srcRow = source->pixels;
    s.dstRow = destination->pixels;

    // Only what the destination covers is written: its own width and height, counted from its
    // first pixel as the walk counts the source's. Every source pixel is still evaluated, so
    // that cells and random numbers run as they would with a destination of full size.
    const bool destinationUsable = mapIsWalkable(*destination);
    const int64_t writeColumns = destinationUsable ? boundsWidth(destination->bounds) : 0;
    int64_t writeRows = destinationUsable ? boundsHeight(destination->bounds) : 0;

    // Decoded once per frame; the pixel loop then runs without a check or a lookup.
    const bool single = params->singleExpression != 0;
    DecodedProgram programs[4];
    for (int c = single ? 3 : 0; c < 4; ++c) decodeProgram(s.program[c], programs[c]);

    // Machine code for the programs when there is any; it gives the interpreter's results.
    const bool nativeUsable =
        nativeCodeEnabled() && !(destinationUsable && mapsOverlap(*source, *destination));
    const NativeRow native = nativeUsable ? nativeRowFor(programs, single, s) : NativeRow{};
    ThreadedProgram threaded[4];    // the interpreter's form, made only when it runs
    int32_t stack[kStackCapacity];  // one for every run; decoding proved reads follow writes
    if (native.run == nullptr) {
        for (int c = single ? 3 : 0; c < 4; ++c) threadProgram(programs[c], threaded[c]);
    }

    for (s.row = s.top; s.row < s.bottom; s.row = s.row + 1) {
        s.srcPixel = s.srcRow;
        s.dstPixel = s.dstRow;
        const bool writeRow = writeRows > 0;
        if (native.run != nullptr) {
            renderRowNatively(native, s, writeRow ? writeColumns : 0, single);
            s.srcRow = s.srcRow + s.srcRowBytes;
            if (writeRow && --writeRows > 0) s.dstRow = s.dstRow + s.dstRowBytes;
            if (platform::inputWaiting(s.row == s.top)) return false;
            continue;
        }
        int64_t k = 0;  // pixels done in this row
        for (s.column = s.left; s.column < s.right; s.column = s.column + 1, ++k) {
            // Pixels beyond the destination are still computed, into a scratch pixel.
            uint8_t scratch[4];
            uint8_t* pixel = scratch;
            if (writeRow && k < writeColumns) {
                pixel = s.dstRow + 4 * k;
                s.dstPixel = pixel;
            }
            if (single) {
                s.channel = s.channelMin;
                const uint32_t v = clampToChannel(runThreaded(threaded[3], s, stack)) * 0x01010101u;
                std::memcpy(pixel, &v, 4);  // one store for the four equal bytes
            } else {
                for (s.channel = s.channelMin; s.channel < s.channelMax;
                     s.channel = s.channel + 1) {
                    pixel[s.channel] = clampToChannel(runThreaded(threaded[s.channel], s, stack));
                }
            }
            s.srcPixel = s.srcPixel + 4;
        }
        s.srcRow = s.srcRow + s.srcRowBytes;
        if (writeRow && --writeRows > 0) s.dstRow = s.dstRow + s.dstRowBytes;
        // The abort test removes nothing: the input that stops the frame is handled afterwards
        // by the dialog or the host.
        if (platform::inputWaiting(s.row == s.top)) return false;
    }
    return true;
}
