// The row walk: each row through native code or the interpreter, the pointers stepped as the
// walk from the top steps them.
#include "engine/row_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ops/random_stream.h"

namespace {

uint8_t clampToChannel(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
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

// What the vector code of one walk works in: its workspace and the stream of the draws.
struct VectorWalk {
    std::vector<uint8_t> memory;
    uint8_t* workspace = nullptr;
    RandomStream stream;
};

// One row through vector code: whole steps from the row's pixels, the tail as one step on a
// copy of its pixels (the last one repeated), and the pixels beyond the destination only
// counted off the stream, as they store nothing and change no cell. The state is left as the
// interpreter's walk leaves it.
void renderRowInVectors(const FrameWalk& w, FilterState& s, int64_t writeColumns, VectorWalk& v) {
    const int64_t width = static_cast<int64_t>(s.right) - s.left;
    s.column = s.left;
    if (width <= 0) return;
    const int64_t written = writeColumns < width ? writeColumns : width;
    const int lanes = w.vector.lanes;
    const int64_t draws = w.vector.drawsPerPixel;
    const auto padding = static_cast<size_t>(lanes * draws);
    uint8_t* const srcRow = s.srcPixel;
    const int64_t full = written / lanes * lanes;
    constexpr int64_t kChunk = 1024;  // pixels per call: the stream holds their draws
    VectorRowArgs args{nullptr, v.workspace};
    for (int64_t done = 0; done < full; done += kChunk) {
        const int64_t n = std::min(kChunk, full - done);
        s.column = static_cast<int32_t>(s.left + done);
        s.srcPixel = srcRow + 4 * done;
        if (draws > 0) args.random = v.stream.next(static_cast<size_t>(n * draws), padding);
        w.vector.run(&s, s.dstRow + 4 * done, static_cast<intptr_t>(n), &args);
    }
    if (full < written) {
        const int64_t tail = written - full;
        uint8_t source[4 * 8], out[4 * 8];
        for (int k = 0; k < lanes; ++k) {
            std::memcpy(source + 4 * k, srcRow + 4 * (full + std::min<int64_t>(k, tail - 1)), 4);
        }
        s.column = static_cast<int32_t>(s.left + full);
        s.srcPixel = source;
        if (draws > 0) args.random = v.stream.next(static_cast<size_t>(tail * draws), padding);
        w.vector.run(&s, out, lanes, &args);
        std::memcpy(s.dstRow + 4 * full, out, static_cast<size_t>(4 * tail));
    }
    if (draws > 0 && written < width)
        v.stream.skip(static_cast<uint64_t>((width - written) * draws));
    s.column = s.right;
    s.srcPixel = srcRow + 4 * width;
    if (written > 0) s.dstPixel = s.dstRow + 4 * (written - 1);
    s.channel = w.single ? s.channelMin : s.channelMax;
}

void interpretRow(const FrameWalk& w, FilterState& s, bool writeRow, int32_t* stack) {
    int64_t k = 0;  // pixels done in this row
    for (s.column = s.left; s.column < s.right; s.column = s.column + 1, ++k) {
        // Pixels beyond the destination are still computed, into a scratch pixel.
        uint8_t scratch[4];
        uint8_t* pixel = scratch;
        if (writeRow && k < w.writeColumns) {
            pixel = s.dstRow + 4 * k;
            s.dstPixel = pixel;
        }
        if (w.single) {
            s.channel = s.channelMin;
            const uint32_t v = clampToChannel(runThreaded(w.threaded[3], s, stack)) * 0x01010101u;
            std::memcpy(pixel, &v, 4);  // one store for the four equal bytes
        } else {
            for (s.channel = s.channelMin; s.channel < s.channelMax; s.channel = s.channel + 1) {
                pixel[s.channel] = clampToChannel(runThreaded(w.threaded[s.channel], s, stack));
            }
        }
        s.srcPixel = s.srcPixel + 4;
    }
}

}  // namespace

void placeAtRow(const FrameWalk& w, FilterState& s, int32_t row) {
    const int64_t k = static_cast<int64_t>(row) - s.top;
    s.row = row;
    s.srcRow = s.srcBase + static_cast<ptrdiff_t>(k * s.srcRowBytes);
    const int64_t dstRows = w.writeRows > 0 ? (k < w.writeRows ? k : w.writeRows - 1) : 0;
    s.dstRow = w.dstBase + static_cast<ptrdiff_t>(dstRows * s.dstRowBytes);
}

bool walkRows(const FrameWalk& w, FilterState& s, int32_t end, StopTest stop, void* context) {
    int32_t stack[kStackCapacity];  // one for every run; decoding proved reads follow writes
    VectorWalk vector;
    if (w.vector.run != nullptr) {
        vector.memory.resize(kVectorWorkspaceBytes + kVectorAlignment);
        const auto at = reinterpret_cast<uintptr_t>(vector.memory.data());
        vector.workspace = vector.memory.data() + (kVectorAlignment - at % kVectorAlignment);
        vector.stream.startAt(s);  // the caller made sure that it can
    }
    const auto done = [&](bool all) {
        if (w.vector.run != nullptr) vector.stream.storeInto(s);
        return all;
    };
    for (; s.row < end; s.row = s.row + 1) {
        const int64_t k = static_cast<int64_t>(s.row) - s.top;
        const bool writeRow = k < w.writeRows;
        s.srcPixel = s.srcRow;
        s.dstPixel = s.dstRow;
        if (w.vector.run != nullptr) {
            renderRowInVectors(w, s, writeRow ? w.writeColumns : 0, vector);
        } else if (w.native.run != nullptr) {
            renderRowNatively(w.native, s, writeRow ? w.writeColumns : 0, w.single);
        } else {
            interpretRow(w, s, writeRow, stack);
        }
        s.srcRow = s.srcRow + s.srcRowBytes;
        if (writeRow && k + 1 < w.writeRows) s.dstRow = s.dstRow + s.dstRowBytes;
        // The abort test removes nothing: the input that stops the frame is handled afterwards
        // by the dialog or the host.
        if (stop(context)) return done(false);
    }
    return done(true);
}
