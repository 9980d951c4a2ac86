/*
 * Turns a display matrix into a transpose and two mirror flags, then moves pixels by them.
 * orientationOf() picks the flags from the rotation angle and the signs of matrix entries;
 * turnUpright() takes them and looks up, for each output pixel, the source pixel that belongs
 * there. The two share no state, so one orientation can serve many pictures of a clip.
 */
#include "hosts/cli/media/orientation.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

Orientation orientationOf(const int32_t matrix[9], double* degrees) {
    Orientation o;
    const double turn = av_display_rotation_get(matrix);
    *degrees = std::isnan(turn) ? 0 : turn;
    if (std::isnan(turn)) return o;
    // Clockwise degrees to turn by, in 0..360.
    double theta = -std::round(turn);
    // Brings the angle into range: a reported turn of 90 gives -90 here, floor yields -1, and
    // theta becomes 270.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // A mirrored matrix (a flip beside the turn) shows in the sign of its shear terms.
    if (std::fabs(theta - 90) < 1) {
        o.transpose = true;  // clockwise, or a plain transpose when mirrored
        o.flipX = matrix[3] <= 0;
    } else if (std::fabs(theta - 180) < 1) {
        o.flipX = matrix[0] < 0;
        o.flipY = matrix[4] < 0;
    } else if (std::fabs(theta - 270) < 1) {
        o.transpose = true;  // counter-clockwise, flipped across when mirrored
        o.flipY = true;
        o.flipX = matrix[3] < 0;
    } else if (std::fabs(theta) < 1) {
        o.flipY = matrix[4] < 0;
    }
    return o;
}

void turnUpright(const uint8_t* from, int width, int height, Orientation o, uint8_t* to) {
    const int outWidth = o.transpose ? height : width;
    const int outHeight = o.transpose ? width : height;
    for (int y = 0; y < outHeight; ++y) {
        const int py = o.flipY ? outHeight - 1 - y : y;
        uint8_t* row = to + size_t{4} * static_cast<size_t>(outWidth) * static_cast<size_t>(y);
        for (int x = 0; x < outWidth; ++x) {
            const int px = o.flipX ? outWidth - 1 - x : x;
            // Flips act on output coordinates, before the axes swap: a 3x2 picture turned
            // clockwise takes output (0,0) from source (0,1), its bottom left.
            const int sx = o.transpose ? py : px;
            const int sy = o.transpose ? px : py;
            std::memcpy(row + size_t{4} * static_cast<size_t>(x),
                        from + size_t{4} * (static_cast<size_t>(sy) * static_cast<size_t>(width) +
                                            static_cast<size_t>(sx)),
                        4);
        }
    }
}
