// One filter instance as a host keeps it: the video record, the source and destination pixel
// maps and the module's filter state, all in host handles. Setup runs once when it is opened;
// every frame is then one execute call.
#pragma once

#include <cstdint>
#include <functional>

#include "host/host.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"
#include "params/param_block.h"

// Fills pixels (the instance's width x height, BGRA) with the given frame; false when the
// frame cannot be had, which leaves the map as it was.
using FrameFetch = std::function<bool(int32_t frame, uint8_t* pixels)>;

class FilterInstance {
  public:
    FilterInstance() = default;
    ~FilterInstance();
    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    // Makes the record and maps for frames of width x height, lets the module create its
    // state, writes the sliders, formulas and single-expression flag of `params` into it and
    // runs setup. `fetch` serves the frame callback and may be empty.
    Status open(const Module& module, const ParamBlock& params, int width, int height,
                FrameFetch fetch);

    // Lets each frame be rendered on up to `threads` threads (in bands of rows); returns the
    // count the module set, 1 where it renders on the calling thread alone.
    int32_t setFrameThreads(int32_t threads);

    // Filters one frame: source and destination are width x height BGRA.
    Status render(uint8_t* source, uint8_t* destination, int32_t part, int32_t total);

  private:
    static int32_t frameCallback(int32_t frame, HostHandle source, HostPixMap* map,
                                 int32_t privateData);

    XFilterFunction xFilter_ = nullptr;
    SetRenderThreadsFunction setRenderThreads_ = nullptr;
    HostHandle video_ = nullptr;
    HostHandle source_ = nullptr;
    HostHandle destination_ = nullptr;
    int32_t slot_ = -1;  // this instance's entry for the frame callback
    FrameFetch fetch_;
};
