// The module's entry point xFilter and its two paths (selectors and results are in host/host.h).
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "host/host.h"

#if defined(_WIN32)
#define TINCTOR_EXPORT
#else
#define TINCTOR_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TINCTOR_EXPORT int16_t TINCTOR_CDECL xFilter(int16_t selector, HostHandle video);

// Compiles on demand, prepares and renders the record's frame. Returns 0.
int16_t executeFilter(HostVideoRecord* video, FilterState* state);

// Loads the trigonometry tables, then runs the editor, the slider dialog, or only compiles.
// Returns 0 for OK, 1 otherwise.
int16_t setupFilter(HostVideoRecord* video, FilterState* state);
