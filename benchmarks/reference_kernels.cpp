// Hand-written kernels of the benchmark's workloads: plain loops over the rows, with the frame
// size as a run-time value, the per-pixel work written out and hoisted where a programmer would.
#include "benchmarks/reference_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ops/polar.h"

namespace {

// Values outside a byte saturate instead of wrapping: -7 becomes 0 and 300 becomes 255, where a
// plain cast would give 249 and 44.
uint8_t clamp255(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Rows count from the first row in memory, while the formulas' y counts up from the last one, so
// kernels that need y compute height - 1 - row. The row is widened before the multiplication so
// that the byte offset is formed at pointer width.
const uint8_t* srcRow(const ReferenceFrame& f, int32_t row) {
    return f.src + static_cast<ptrdiff_t>(row) * f.srcRowBytes;
}
uint8_t* dstRow(const ReferenceFrame& f, int32_t row) {
    return f.dst + static_cast<ptrdiff_t>(row) * f.dstRowBytes;
}

// Writes the fourth byte, alpha, as well: a single-expression set stores its one result in all
// four channels.
void fill(uint8_t* pixel, uint8_t v) {
    pixel[0] = v;
    pixel[1] = v;
    pixel[2] = v;
    pixel[3] = v;
}

// First index of the three-wide window for pos. At either edge the window slides inward instead of
// repeating pixels: with last = 1919, pos 0 gives 0, pos 5 gives 4 and pos 1919 gives 1917. It
// needs last >= 2, as a smaller frame has no three positions to cover.
int32_t windowStart(int32_t pos, int32_t last) {
    return pos == 0 ? 0 : pos == last ? last - 2 : pos - 1;
}

}  // namespace

void referenceCopy(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const uint8_t* s = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t i = 0; i < 4 * f.width; ++i) d[i] = s[i];
    }
}

void referenceInvert(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const uint8_t* s = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, s += 4, d += 4) {
            d[0] = static_cast<uint8_t>(255 - s[0]);
            d[1] = static_cast<uint8_t>(255 - s[1]);
            d[2] = static_cast<uint8_t>(255 - s[2]);
            d[3] = s[3];
        }
    }
}

void referenceGradient(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t y = f.height - 1 - row;
        // The vertical share is constant along a row, so it is taken out of the inner loop. It
        // must stay a division of its own: each term truncates separately, as in the formula, and
        // merging them could change a result by one.
        const int32_t vertical = y * 255 / f.height;
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, d += 4) {
            fill(d, clamp255((x * 255 / f.width + vertical) / 2));
        }
    }
}

void referenceRadialSqr(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t dy = f.height - 1 - row - f.height / 2;
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, d += 4) {
            const int32_t dx = x - f.width / 2;
            const int32_t n = dx * dx + dy * dy;
            // Truncates the root to an integer; 0 and 1 are their own roots and skip the call.
            const int32_t root =
                n <= 1 ? n : static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
            // At 1920 x 1080 the farthest corner has dx = -960 and dy = -540, so n = 1213200 and
            // the root is 1101. That gives 255 - 254 = 1, so the ramp nearly reaches black without
            // needing the clamp.
            fill(d, clamp255(255 - root * 255 / 1102));
        }
    }
}

void referenceRadialC2m(const ReferenceFrame& f) {
    const FilterState& s = *f.state;
    // This is the formula's M / 2, computed once per frame. It is a divisor below, so the frame
    // must be large enough for it not to be 0.
    const int32_t half = polarLength(s, f.width, f.height) / 2;
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t dy = f.height - 1 - row - f.height / 2;
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, d += 4) {
            fill(d, clamp255(255 - polarLength(s, x - f.width / 2, dy) * 255 / half));
        }
    }
}

// Weights 1 2 1, 2 4 2, 1 2 1 over 16. Source and destination must be separate buffers, because
// each row reads neighbours that an in-place pass would already have overwritten. Both dimensions
// must be at least 3 for windowStart.
void referenceBlur(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t first = windowStart(row, f.height - 1);
        const uint8_t* r0 = srcRow(f, first);
        const uint8_t* r1 = srcRow(f, first + 1);
        const uint8_t* r2 = srcRow(f, first + 2);
        const uint8_t* s = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x) {
            // A byte offset, so c + 4 and c + 8 are the same channel one and two pixels on. At x =
            // 0 the window covers pixels 0 to 2, and the centre weight falls on pixel 1.
            const int32_t c = 4 * windowStart(x, f.width - 1);
            for (int k = 0; k < 3; ++k) {
                const int32_t sum = r0[c + k] + 2 * r0[c + 4 + k] + r0[c + 8 + k] +
                                    2 * (r1[c + k] + 2 * r1[c + 4 + k] + r1[c + 8 + k]) +
                                    r2[c + k] + 2 * r2[c + 4 + k] + r2[c + 8 + k];
                d[4 * x + k] = clamp255(sum / 16);
            }
            d[4 * x + 3] = s[4 * x + 3];
        }
    }
}

// The generator as a plain loop: each row's draws made at once from the 55 values before them
// (x[k] = x[k - 55] - x[k - 24]), then taken three to a pixel. The frame was just seeded: the
// first draw is entry 1 of the table less entry 32.
void referenceNoise(const ReferenceFrame& f) {
    const FilterState& s = *f.state;
    constexpr int kHistory = 55;
    // The 55 latest values sit in front, followed by room for one row's draws, three per pixel.
    std::vector<uint32_t> x(kHistory + 3 * static_cast<size_t>(f.width));
    for (int i = 0; i < kHistory; ++i)
        x[static_cast<size_t>(i)] = static_cast<uint32_t>(s.rndTable[i + 1]);
    for (int32_t row = 0; row < f.height; ++row) {
        // Must run upwards: from the 25th draw on, x[i - 24] is itself a draw of this row.
        // Unsigned arithmetic makes the subtraction wrap, which signed integers would not be
        // guaranteed to do.
        for (size_t i = kHistory; i < x.size(); ++i) x[i] = x[i - kHistory] - x[i - 24];
        const uint32_t* draw = x.data() + kHistory;
        const uint8_t* p = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t col = 0; col < f.width; ++col, p += 4, d += 4, draw += 3) {
            for (int k = 0; k < 3; ++k) {
                int32_t r = static_cast<int32_t>(draw[k]) % 49;  // into -24..24, as rnd does
                // The signed remainder lies in -48..48; the shift yields a mask that adds 49 to
                // negative ones only. A draw of 0xFFFFFFFF is -1, becomes 48, and so adds 24 to
                // the pixel.
                r += (r >> 31) & 49;
                d[k] = clamp255(p[k] + r - 24);
            }
            d[3] = p[3];
        }
        // The row's last 55 values become the history of the next row, which continues the
        // sequence. The state's own table is left unchanged.
        std::copy(x.end() - kHistory, x.end(), x.begin());
    }
}

void referenceSwirl(const ReferenceFrame& f) {
    const FilterState& s = *f.state;
    const int32_t centreX = (f.width + 1) / 2;
    const int32_t centreRow = f.height / 2 + 1;
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t y = f.height - 1 - row;
        const uint8_t* p = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, p += 4, d += 4) {
            // The distance is measured in memory rows, downwards, whereas sy below is built from
            // the upward y.
            const int32_t turn = polarLength(s, x - centreX, row - centreRow) * 4;
            int32_t sx = x + fnSin(s, turn) / 16;
            int32_t sy = y + fnCos(s, turn) / 16;
            // Clamping repeats the edge pixels for displaced positions outside the frame and keeps
            // the read below inside the source.
            sx = sx < 0 ? 0 : sx >= f.width ? f.width - 1 : sx;
            sy = sy < 0 ? 0 : sy >= f.height ? f.height - 1 : sy;
            // Turns the upward sy back into a memory row: in a frame 1080 high, sy = 1079 reads
            // row 0.
            const uint8_t* q = srcRow(f, f.height - 1 - sy) + 4 * sx;
            d[0] = q[0];
            d[1] = q[1];
            d[2] = q[2];
            // Alpha comes from the pixel's own position, not from the displaced one.
            d[3] = p[3];
        }
    }
}

void referenceArithmetic(const ReferenceFrame& f) {
    for (int32_t row = 0; row < f.height; ++row) {
        const int32_t y = f.height - 1 - row;
        const uint8_t* p = srcRow(f, row);
        uint8_t* d = dstRow(f, row);
        for (int32_t x = 0; x < f.width; ++x, p += 4, d += 4) {
            // The single expression runs with channel 0, so c is the first byte of the pixel.
            const int32_t c = p[0];
            // The mask applies to x + y only, so the result can be negative or above 255 and needs
            // the clamp. For x = y = 0 and c = 0 the sum is -2 + 5 = 3, and 3 ^ 0 stores 3; with c
            // = 255 it is -507 and stores 0.
            const int32_t v = (x * 7 / 3 + y * 5 / 7 - (x ^ y) / 11 + (x & 15) * (y | 3) % 13 -
                               (x >> 2) + (y << 1) % 97 + x * y / 100 - (c + 1) * 2 + (x > y) +
                               (x == y) * 5 - x % 9 + y / 6) ^
                              ((x + y) & 255);
            fill(d, clamp255(v));
        }
    }
}
