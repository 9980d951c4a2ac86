// Banded renders: the split into bands, each band's state copy placed at its first row with the
// generator moved on past the draws of the rows above, and the abort test on the calling thread.
#include "engine/bands.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "host/platform.h"
#include "ops/random_stream.h"

namespace {

constexpr int32_t kMostBands = 64;
int64_t gLeastBandPixels = 16384;

// The programs that run for a pixel: the fourth alone for a single expression.
int firstProgram(const FrameWalk& w) {
    return w.single ? 3 : 0;
}

bool writesCells(const FrameWalk& w, const DecodedProgram (&programs)[4]) {
    for (int c = firstProgram(w); c < 4; ++c) {
        for (int pc = 0; pc < programs[c].count; ++pc) {
            if (programs[c].op[pc] == static_cast<uint8_t>(Op::FnPut)) return true;
        }
    }
    return false;
}

// Every pixel draws the same number of values: no operator skips an operand.
int64_t drawsPerPixel(const FrameWalk& w, const DecodedProgram (&programs)[4]) {
    int64_t draws = 0;
    for (int c = firstProgram(w); c < 4; ++c) {
        for (int pc = 0; pc < programs[c].count; ++pc) {
            draws += programs[c].op[pc] == static_cast<uint8_t>(Op::FnRnd) ? 1 : 0;
        }
    }
    return draws;
}

int64_t frameWidth(const FilterState& s) {
    const int64_t w = static_cast<int64_t>(s.right) - s.left;
    return w > 0 ? w : 0;
}

struct Banding {
    const FrameWalk& walk;
    const FilterState& frame;  // the state as renderFrame set it for the frame
    std::unique_ptr<FilterState[]> states;
    int32_t bands;
    int64_t drawsPerRow;
    std::thread::id caller;
    bool callerTested = false;  // the calling thread's first test is the frame's first
    std::atomic<bool> stopped{false};
};

int32_t firstRowOf(const Banding& b, int32_t band) {
    const int64_t rows = static_cast<int64_t>(b.frame.bottom) - b.frame.top;
    return static_cast<int32_t>(b.frame.top + rows * band / b.bands);
}

// After each row: the calling thread looks for waiting input (the platform's test is its own),
// every band ends once one has found it.
bool bandStops(void* context) {
    auto& b = *static_cast<Banding*>(context);
    if (std::this_thread::get_id() == b.caller) {
        if (platform::inputWaiting(!b.callerTested)) b.stopped = true;
        b.callerTested = true;
    }
    return b.stopped;
}

void renderBand(void* context, int band) {
    auto& b = *static_cast<Banding*>(context);
    FilterState& s = b.states[band];
    s = b.frame;  // first of all: the last band's state becomes the frame's, stopped or not
    if (b.stopped) return;
    const int32_t first = firstRowOf(b, band);
    placeAtRow(b.walk, s, first);
    if (b.drawsPerRow > 0 && band > 0) {
        RandomStream stream;
        stream.startAt(s);  // bandsFor made sure that it can
        stream.skip(static_cast<uint64_t>(b.drawsPerRow * (first - b.frame.top)));
        stream.storeInto(s);
    }
    walkRows(b.walk, s, firstRowOf(b, band + 1), bandStops, &b);
}

}  // namespace

int32_t setRenderThreads(FilterState* state, int32_t threads) {
    int32_t most = platform::usableProcessors();
    if (const char* text = std::getenv("TINCTOR_THREADS")) {
        const long asked = std::strtol(text, nullptr, 10);
        if (asked >= 1 && asked < most) most = static_cast<int32_t>(asked);
    }
    if (most > kMostBands) most = kMostBands;
    state->renderThreads = threads < 1 ? 1 : threads > most ? most : threads;
    return state->renderThreads;
}

void setLeastBandPixels(int64_t pixels) {
    gLeastBandPixels = pixels < 1 ? 1 : pixels;
}

int32_t bandsFor(const FrameWalk& walk, const FilterState& s, const DecodedProgram (&programs)[4]) {
    const int32_t threads = s.renderThreads < kMostBands ? s.renderThreads : kMostBands;
    if (threads <= 1 || writesCells(walk, programs)) return 1;
    const int64_t rows = static_cast<int64_t>(s.bottom) - s.top;
    const int64_t pixels = rows * frameWidth(s);
    // A frame this size is the host's mistake; it stays on the plain walk.
    if (rows < 2 || pixels >= int64_t{1} << 40) return 1;
    if (drawsPerPixel(walk, programs) > 0 && !RandomStream().startAt(s)) return 1;
    int64_t bands = pixels / gLeastBandPixels;
    if (bands > threads) bands = threads;
    if (bands > rows) bands = rows;
    return bands < 1 ? 1 : static_cast<int32_t>(bands);
}

bool renderBands(const FrameWalk& walk, FilterState& s, const DecodedProgram (&programs)[4],
                 int32_t bands) {
    Banding b{walk,
              s,
              std::make_unique<FilterState[]>(static_cast<size_t>(bands)),
              bands,
              drawsPerPixel(walk, programs) * frameWidth(s),
              std::this_thread::get_id()};
    platform::runTasks(bands, renderBand, &b);
    // The last band ends where the walk from the top ends: its state is the frame's.
    s = b.states[bands - 1];
    // Input that came while the other bands finished stops the frame as after its last row.
    return !b.stopped && !platform::inputWaiting(!b.callerTested);
}
