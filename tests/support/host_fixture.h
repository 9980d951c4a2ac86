// A minimal in-process host for tests: a video record with source and destination maps of a
// given size, made and freed through the handle services as a host would.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/filter_state.h"
#include "host/host.h"

struct TestHost {
    HostHandle video = nullptr;
    HostHandle source = nullptr;
    HostHandle destination = nullptr;
    std::vector<uint8_t> srcPixels, dstPixels;

    TestHost(int width, int height) {
        srcPixels.assign(static_cast<size_t>(width) * height * 4, 0);
        dstPixels.assign(static_cast<size_t>(width) * height * 4, 0);
        source = newHostPixMap(width, height, srcPixels.data());
        destination = newHostPixMap(width, height, dstPixels.data());
        video = MtNewHandle(sizeof(HostVideoRecord));
        HostVideoRecord* r = record();
        r->source = source;
        r->destination = destination;
        r->total = 1;
    }
    ~TestHost() {
        if (record()->specsHandle) MtDisposeHandle(record()->specsHandle);
        MtDisposeHandle(video);
        MtDisposeHandle(source);
        MtDisposeHandle(destination);
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    HostVideoRecord* record() { return hostBlock<HostVideoRecord>(video); }
    FilterState* state() { return hostBlock<FilterState>(record()->specsHandle); }
    HostPixMap* sourceMap() { return hostBlock<HostPixMap>(source); }
    HostPixMap* destinationMap() { return hostBlock<HostPixMap>(destination); }
};
