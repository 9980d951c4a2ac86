// A small frame for the fuzz targets: a filter state and source and destination maps whose
// sizes, bounds and strides come from a few input bytes, over buffers of exactly the size they
// describe, so that any access outside them is a sanitizer report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/filter_state.h"
#include "engine/entry.h"
#include "engine/render.h"
#include "host/host.h"
#include "ops/trig_tables.h"

// A fuzz target's own check: a broken invariant ends the run as a crash would.
inline void fuzzCheck(bool holds) {
    if (!holds) std::abort();
}

class FuzzFrame {
  public:
    // Bytes: source shape, source stride, destination shape, destination stride, left (2),
    // top (2), frame, frame count, single expression, eight sliders.
    static constexpr size_t kConfigBytes = 19;

    explicit FuzzFrame(std::span<const uint8_t, kConfigBytes> c) {
        video_ = MtNewHandle(sizeof(HostVideoRecord));
        HostVideoRecord* r = record();
        xFilter(kSelectorCreateState, video_);
        fuzzCheck(r->specsHandle != nullptr);
        loadTrigTables(state());
        const int16_t left = static_cast<int16_t>(c[4] | c[5] << 8);
        const int16_t top = static_cast<int16_t>(c[6] | c[7] << 8);
        r->source = makeMap(&source_, c[0], c[1], left, top, true);
        r->destination = makeMap(&destination_, c[2], c[3], left, top, false);
        r->part = c[8] >= 128 ? INT32_MAX - (c[8] & 7) : c[8];
        r->total = c[9];
        ParamBlock& params = state()->params;
        params.singleExpression = c[10] & 1;
        for (int i = 0; i < 8; ++i) params.sliderValue[i] = c[11 + i];
    }
    ~FuzzFrame() {
        HostVideoRecord* r = record();
        if (r->specsHandle != nullptr) MtDisposeHandle(r->specsHandle);
        MtDisposeHandle(r->source);
        MtDisposeHandle(r->destination);
        MtDisposeHandle(video_);
    }
    FuzzFrame(const FuzzFrame&) = delete;
    FuzzFrame& operator=(const FuzzFrame&) = delete;

    HostVideoRecord* record() { return hostBlock<HostVideoRecord>(video_); }
    FilterState* state() { return hostBlock<FilterState>(record()->specsHandle); }

    // The source's bytes from `fill`, repeated.
    void fillSource(std::span<const uint8_t> fill) {
        for (size_t i = 0; i < source_.size(); ++i) {
            source_[i] = fill.empty() ? static_cast<uint8_t>(i) : fill[i % fill.size()];
        }
    }

    // Prepares and renders the frame as the execute call does, with the programs as they are.
    void render() {
        FilterState* s = state();
        prepareFrame(record(), s, &s->params);
        renderFrame(record(), s, &s->params);
    }

  private:
    // shape: width - 1 (bits 0-2), height - 1 (bits 3-5), rows from the bottom (bit 6), an
    // origin at the far ends of the coordinates (bit 7). stride: padding bytes (bits 0-4), a
    // stride shorter than the row (bit 5), no pixels at all (bit 6).
    static HostHandle makeMap(std::vector<uint8_t>* buffer, uint8_t shape, uint8_t stride,
                              int16_t left, int16_t top, bool isSource) {
        const int32_t width = (shape & 7) + 1;
        const int32_t height = ((shape >> 3) & 7) + 1;
        int32_t rowBytes = width * 4 + (stride & 31);
        if (stride & 32) rowBytes = std::max(0, width * 4 - 4 * (1 + (stride & 3)));
        const bool bottomUp = (shape & 64) != 0;
        const size_t span = static_cast<size_t>(height - 1) * static_cast<size_t>(rowBytes);
        buffer->assign(span + static_cast<size_t>(width) * 4, isSource ? 0 : 0xEE);
        HostHandle handle = MtNewHandle(sizeof(HostPixMap));
        fuzzCheck(handle != nullptr);
        HostPixMap* map = hostBlock<HostPixMap>(handle);
        int32_t x = left, y = top;
        if (shape & 128) {
            x = INT32_MAX - width;
            y = INT32_MIN;
        }
        map->bounds = {x, y, x + width, y + height};
        map->rowBytes = bottomUp ? -rowBytes : rowBytes;
        map->pixels = buffer->data() + (bottomUp ? span : 0);
        if (stride & 64) map->pixels = nullptr;
        return handle;
    }

    HostHandle video_ = nullptr;
    std::vector<uint8_t> source_, destination_;
};
