// Frame rendering: the per-frame context, the pixel walk, and running one channel program.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "host/host.h"

// Runs one program on the state and returns its result (the final accumulator).
int32_t callProgram(const ChannelProgram* program, FilterState* state);

// Sliders into ctl, the four map tables, the random generator seeded by `part`, cells cleared.
void prepareFrame(HostVideoRecord* video, FilterState* state, const ParamBlock* params);

// Renders the frame; false when it stopped early because user input was waiting.
bool renderFrame(HostVideoRecord* video, FilterState* state, const ParamBlock* params);
