#include "hosts/cli/convert/row_kernels.h"

#include <algorithm>

// Built at -O3 (see CMakeLists.txt): each kernel is a loop over the row that the vectoriser
// turns into 16 or 32 pixels a step. Arithmetic that may wrap goes through uint32_t.
#if defined(__x86_64__) || defined(__i386__)
#define ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ROW_KERNEL
#endif

namespace rows {
namespace {

template <int kAdvance, typename Sample>
inline void filterRun(const Sample* in, const int16_t* weights, int taps, int count, int shift,
                      int32_t* sums, int16_t* out, int outStep) {
    std::fill_n(sums, count, 0);
    for (int j = 0; j < taps; ++j) {
        const int32_t w = weights[j];
        if (w == 0) continue;
        const Sample* from = in + j;
        for (int k = 0; k < count; ++k) sums[k] += int32_t{from[k * kAdvance]} * w;
    }
    for (int k = 0; k < count; ++k) {
        out[k * outStep] = static_cast<int16_t>(std::min(sums[k] >> shift, 32767));
    }
}

}  // namespace

ROW_KERNEL void filterRunFromBytes(const uint8_t* in, int advance, const int16_t* weights, int taps,
                                   int count, int shift, int32_t* sums, int16_t* out, int outStep) {
    if (advance == 1) {
        filterRun<1>(in, weights, taps, count, shift, sums, out, outStep);
    } else {
        filterRun<2>(in, weights, taps, count, shift, sums, out, outStep);
    }
}

ROW_KERNEL void filterRunFromWords(const int16_t* in, int advance, const int16_t* weights, int taps,
                                   int count, int shift, int32_t* sums, int16_t* out, int outStep) {
    if (advance == 1) {
        filterRun<1>(in, weights, taps, count, shift, sums, out, outStep);
    } else {
        filterRun<2>(in, weights, taps, count, shift, sums, out, outStep);
    }
}

ROW_KERNEL void sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count,
                        int32_t start, int32_t* sums) {
    std::fill_n(sums, count, start);
    for (int k = 0; k < taps; ++k) {
        const int32_t w = weights[k];
        if (w == 0) continue;
        const int16_t* row = rows[k];
        // The scaler adds each product as unsigned: a sum past 31 bits wraps.
        for (int i = 0; i < count; ++i) {
            sums[i] = static_cast<int32_t>(static_cast<uint32_t>(sums[i]) +
                                           static_cast<uint32_t>(row[i] * w));
        }
    }
}

ROW_KERNEL void splitPairs(const uint8_t* pairs, int count, uint8_t* first, uint8_t* second) {
    for (int i = 0; i < count; ++i) {
        first[i] = pairs[2 * i];
        second[i] = pairs[2 * i + 1];
    }
}

// The scaler's output stage for full chroma: luma scaled about its black level, chroma added
// through the matrix, every channel held to 30 bits and its top 8 taken.
ROW_KERNEL void yuvToBgra(const uint8_t* luma, const int32_t* u, const int32_t* v, int count,
                          const YuvToRgbFactors& f, uint8_t* bgra) {
    const uint32_t yOffset = static_cast<uint32_t>(f.yOffset);
    const uint32_t yScale = static_cast<uint32_t>(f.yScale);
    const uint32_t vToR = static_cast<uint32_t>(f.vToR);
    const uint32_t vToG = static_cast<uint32_t>(f.vToG);
    const uint32_t uToG = static_cast<uint32_t>(f.uToG);
    const uint32_t uToB = static_cast<uint32_t>(f.uToB);
    constexpr int32_t kTop = (1 << 30) - 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t y = ((uint32_t{luma[i]} << 9) - yOffset) * yScale + (1u << 21);
        const auto cu = static_cast<uint32_t>(u[i] >> 10);
        const auto cv = static_cast<uint32_t>(v[i] >> 10);
        const auto r = static_cast<int32_t>(y + cv * vToR);
        const auto g = static_cast<int32_t>(y + cv * vToG + cu * uToG);
        const auto b = static_cast<int32_t>(y + cu * uToB);
        uint8_t* p = bgra + 4 * i;
        p[0] = static_cast<uint8_t>(std::clamp(b, 0, kTop) >> 22);
        p[1] = static_cast<uint8_t>(std::clamp(g, 0, kTop) >> 22);
        p[2] = static_cast<uint8_t>(std::clamp(r, 0, kTop) >> 22);
        p[3] = 255;
    }
}

// The scaler reads 8-bit RGB into 15 bits with 15-bit factors: luma about 16.5, chroma about
// 128.5, in units of 1 << 7.
ROW_KERNEL void bgraToLuma(const uint8_t* bgra, int count, const RgbToYuvFactors& f, int16_t* y) {
    for (int i = 0; i < count; ++i) {
        const int32_t b = bgra[4 * i], g = bgra[4 * i + 1], r = bgra[4 * i + 2];
        y[i] = static_cast<int16_t>((f.ry * r + f.gy * g + f.by * b + 0x80100) >> 9);
    }
}

ROW_KERNEL void bgraToChroma(const uint8_t* bgra, int count, const RgbToYuvFactors& f, int16_t* u,
                             int16_t* v) {
    for (int i = 0; i < count; ++i) {
        const int32_t b = bgra[4 * i], g = bgra[4 * i + 1], r = bgra[4 * i + 2];
        u[i] = static_cast<int16_t>((f.ru * r + f.gu * g + f.bu * b + 0x400100) >> 9);
        v[i] = static_cast<int16_t>((f.rv * r + f.gv * g + f.bv * b + 0x400100) >> 9);
    }
}

ROW_KERNEL void bgraToAlpha(const uint8_t* bgra, int count, int16_t* a) {
    for (int i = 0; i < count; ++i) {
        const int32_t alpha = bgra[4 * i + 3];
        a[i] = static_cast<int16_t>(alpha << 6 | alpha >> 2);
    }
}

ROW_KERNEL void stretchLuma(int16_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        values[i] =
            static_cast<int16_t>((std::min<int32_t>(values[i], 30189) * 19077 - 39057361) >> 14);
    }
}

ROW_KERNEL void stretchChroma(int16_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        values[i] =
            static_cast<int16_t>((std::min<int32_t>(values[i], 30775) * 4663 - 9289992) >> 12);
    }
}

ROW_KERNEL void doubled(const int16_t* in, int count, int16_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(std::min(int32_t{in[i]} * 2, 32767));
    }
}

// One row to 8 bits with the scaler's constant dither of 64 (half of 1 << 7).
ROW_KERNEL void storeBytes(const int16_t* values, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(std::clamp((int32_t{values[i]} + 64) >> 7, 0, 255));
    }
}

ROW_KERNEL void storeTenBits(const int16_t* values, int count, uint16_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<uint16_t>(std::clamp((int32_t{values[i]} + 16) >> 5, 0, 1023));
    }
}

ROW_KERNEL void storeSumBytes(const int32_t* sums, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(std::clamp(sums[i] >> 19, 0, 255));
    }
}

}  // namespace rows
