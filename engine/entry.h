// The module's entry point: selectors and result codes of xFilter, and its two paths.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "host/host.h"

#if defined(_WIN32)
#define TINCTOR_EXPORT
#else
#define TINCTOR_EXPORT __attribute__((visibility("default")))
#endif

constexpr int16_t kSelectorExecute = 0;
constexpr int16_t kSelectorSetup = 1;

constexpr int16_t kResultOk = 0;
constexpr int16_t kResultNotConfirmed = 1;
constexpr int16_t kResultUnknownSelector = -1;
constexpr int16_t kResultOutOfMemory = -108;

extern "C" TINCTOR_EXPORT int16_t TINCTOR_CDECL xFilter(int16_t selector, HostHandle video);

// Compiles on demand, prepares and renders the record's frame. Returns 0.
int16_t executeFilter(HostVideoRecord* video, FilterState* state);

// Loads the trigonometry tables, then runs the editor, the slider dialog, or only compiles.
// Returns 0 for OK, 1 otherwise.
int16_t setupFilter(HostVideoRecord* video, FilterState* state);
