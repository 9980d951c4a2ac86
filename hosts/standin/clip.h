// The clip that the stand-in host feeds through a module: a generated pattern, raw BGRA frames
// from one file, or an image sequence of BMP files. Frames are read on demand, by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

struct Clip {
    enum class Kind { Pattern, Raw, Sequence };
    Kind kind = Kind::Pattern;
    std::string path;  // raw file or sequence pattern
    int width = 0;
    int height = 0;
    int frames = 0;
};

// Opens the clip called `name`: "pattern", a ".bgra" file (frames of width x height), or a
// sequence pattern such as "in%03d.bmp" counted from 0 until a file is missing. For a pattern,
// `frames` gives its length. False, with a reason, when the clip cannot be had.
bool openClip(const std::string& name, int width, int height, int frames, Clip* clip,
              std::string* error);

// Writes frame `index` (clamped to the clip) into rows of rowBytes each. False on a read error.
bool readClipFrame(const Clip& clip, int index, uint8_t* pixels, int32_t rowBytes);

// The generated pattern: colour ramps that move with the frame number, and an alpha ramp.
void drawPattern(int width, int height, int index, uint8_t* pixels, int32_t rowBytes);

// The video record's frameCallback: privateData is the address of the Clip. Fills the map with
// the frame (clamped to the clip); 0 when it did, 1 otherwise.
extern "C" int32_t TINCTOR_CDECL clipFrameCallback(int32_t frame, HostHandle source,
                                                   HostPixMap* map, int32_t privateData);
