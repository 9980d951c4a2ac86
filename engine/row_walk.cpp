// The row walk: each row through native code or the interpreter, the pointers stepped as the
// walk from the top steps them.
#include "engine/row_walk.h"

#include <cstring>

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
    for (; s.row < end; s.row = s.row + 1) {
        const int64_t k = static_cast<int64_t>(s.row) - s.top;
        const bool writeRow = k < w.writeRows;
        s.srcPixel = s.srcRow;
        s.dstPixel = s.dstRow;
        if (w.native.run != nullptr) {
            renderRowNatively(w.native, s, writeRow ? w.writeColumns : 0, w.single);
        } else {
            interpretRow(w, s, writeRow, stack);
        }
        s.srcRow = s.srcRow + s.srcRowBytes;
        if (writeRow && k + 1 < w.writeRows) s.dstRow = s.dstRow + s.dstRowBytes;
        // The abort test removes nothing: the input that stops the frame is handled afterwards
        // by the dialog or the host.
        if (stop(context)) return false;
    }
    return true;
}
