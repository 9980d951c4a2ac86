// Telling MLT's slice mode (threads= on a filter) from whole frames: there one instance is handed
// the strips of a frame, pieces of one source and one destination buffer, all with the frame's
// time, often at the same moment.
#pragma once

#include <cstdint>

struct StripWatch {
    double lastTime = -1;
    uintptr_t lastSource = 0;
    uintptr_t lastDestination = 0;
    double stripTime = -1;   // the last time at which strips were seen
    int framesInStrips = 0;  // frames (distinct times) seen cut into strips
};

// Notes one update of an instance of `stripBytes` frames; true once strips are certain: two
// updates overlapped in time (`overlapped`), or, on two different frames, consecutive updates
// at the same time whose source and destination both moved by the same whole number of strips.
// A host that renders one frame again (MLT repeats the last one) hands new buffers that do not
// move together, and does so at one time only.
bool seesStrips(StripWatch* watch, double time, uintptr_t source, uintptr_t destination,
                uintptr_t stripBytes, bool overlapped);
