// Turning a picture upright by its display matrix (the rotation a phone records), in right
// angles and mirror images as ffmpeg's own autorotation does.
#pragma once

#include <cstdint>

struct Orientation {
    bool transpose = false;  // rows become columns first
    bool flipX = false;      // then left and right change places
    bool flipY = false;      // then top and bottom
    bool upright() const { return !transpose && !flipX && !flipY; }
};

// What turns a picture shown through `matrix` (FFmpeg's display matrix, 9 values) upright; the
// identity for a matrix that is no right angle. *degrees gets the rotation as FFmpeg reports it
// (counter-clockwise), 0 when there is none.
Orientation orientationOf(const int32_t matrix[9], double* degrees);

// `from` (width x height BGRA, rows packed) turned into `to`, which is height x width when the
// orientation transposes.
void turnUpright(const uint8_t* from, int width, int height, Orientation orientation, uint8_t* to);
