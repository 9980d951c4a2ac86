// The walk over a frame's rows, as renderFrame runs it from the top on one thread and each band
// of a banded frame runs its part: the row pointers placed for any first row, native code or the
// interpreter for each row, and the abort test after every row.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "ops/machine.h"
#include "ops/native/native_code.h"
#include "ops/native/vector_code.h"

// What every row of one frame shares. The state it walks holds the frame's context (bounds,
// strides, source) as renderFrame set it.
struct FrameWalk {
    bool single = false;
    const ThreadedProgram* threaded = nullptr;  // the interpreter's programs when native is empty
    NativeRow native;
    // Several pixels at once where the programs allow it (then it runs instead of `native`),
    // their random numbers from a stream of the frame's draws.
    VectorRow vector;
    uint8_t* dstBase = nullptr;  // the destination's first pixel
    // Only what the destination covers is written: its own width and height, counted from its
    // first pixel as the walk counts the source's. Every source pixel is still evaluated, so
    // that cells and random numbers run as they would with a destination of full size.
    int64_t writeColumns = 0;
    int64_t writeRows = 0;
};

// Points the state's row, srcRow and dstRow where the walk from the top has them at `row`.
void placeAtRow(const FrameWalk& walk, FilterState& s, int32_t row);

// Asked after every row: true stops the walk.
using StopTest = bool (*)(void* context);

// Renders the rows from the state's row (placed) up to end - 1. True when every row was done,
// false when `stop` ended the walk early. Either way the state's generator is left as drawing
// one by one leaves it.
bool walkRows(const FrameWalk& walk, FilterState& s, int32_t end, StopTest stop, void* context);
