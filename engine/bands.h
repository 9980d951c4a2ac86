// Every core on one frame: the frame split into bands of rows, each rendered on its own copy of
// the state by a thread of the pool, with the result byte for byte that of the walk from the top
// on one thread. A band's random numbers start where the rows above it leave the generator.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "engine/row_walk.h"
#include "ops/machine.h"

// Sets the threads that the state's frames may be rendered on, at most the processors this
// process may use and at most TINCTOR_THREADS when that is set (TINCTOR_THREADS=1: one thread).
// Returns the count set, at least 1. Hosts that hand over one frame at a time (the frei0r filter,
// an editor's preview) call it once; a host that renders frames at once on several instances
// gives each its share.
int32_t setRenderThreads(FilterState* state, int32_t threads);

// Pixels a band must have at the least (16384, below which a thread costs more than it gives);
// tests lower it to band small frames.
void setLeastBandPixels(int64_t pixels);

// The bands the frame is rendered in: 1 when it stays on one thread, because the state asks for
// one, a program writes cells (`put`: pixels would see each other's stores in another order), the
// frame is too small to share, or its random numbers cannot be followed band by band.
int32_t bandsFor(const FrameWalk& walk, const FilterState& s, const DecodedProgram (&programs)[4]);

// Renders the frame from its top row in `bands` bands; the state is left as the walk from the top
// leaves it. False when waiting input stopped it (the rows not reached keep what they held).
bool renderBands(const FrameWalk& walk, FilterState& s, const DecodedProgram (&programs)[4],
                 int32_t bands);
