#include "hosts/cli/convert/row_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Built at -O3 (see CMakeLists.txt): each kernel is a loop over the row that the vectoriser
// turns into 16 or 32 pixels a step. Arithmetic that may wrap goes through uint32_t.
#if defined(__x86_64__) || defined(__i386__)
#include "hosts/cli/convert/row_kernels_avx2.h"
#define ROW_KERNEL __attribute__((target_clones("avx2", "default"), flatten))
#define WIDE_KERNELS 1
#else
#define ROW_KERNEL __attribute__((flatten))
#define WIDE_KERNELS 0
#endif

namespace rows {
namespace {

std::atomic<bool>& wideKernelsOn() {
#if WIDE_KERNELS
    static std::atomic<bool> on{__builtin_cpu_supports("avx2") != 0};
#else
    static std::atomic<bool> on{false};
#endif
    return on;
}

bool wide() {
    return wideKernelsOn().load(std::memory_order_relaxed);
}

// sums[k] = the weighted sum of `taps` samples from in[k * kAdvance] on, for k from `from`;
// kTaps > 0 fixes the tap count, which lets the compiler keep each sum in a register.
template <int kTaps, int kAdvance, typename Sample>
inline void sumSamples(const Sample* in, const int16_t* weights, int taps, int from, int count,
                       int32_t* sums) {
    if constexpr (kTaps > 0) {
        int32_t w[kTaps];
        for (int j = 0; j < kTaps; ++j) w[j] = weights[j];
        for (int k = from; k < count; ++k) {
            uint32_t sum = 0;
            for (int j = 0; j < kTaps; ++j) {
                sum += static_cast<uint32_t>(int32_t{in[k * kAdvance + j]} * w[j]);
            }
            sums[k] = static_cast<int32_t>(sum);
        }
    } else {
        std::fill(sums + from, sums + count, 0);
        for (int j = 0; j < taps; ++j) {
            const int32_t w = weights[j];
            for (int k = from; k < count; ++k) {
                sums[k] = static_cast<int32_t>(static_cast<uint32_t>(sums[k]) +
                                               static_cast<uint32_t>(in[k * kAdvance + j] * w));
            }
        }
    }
}

template <int kAdvance, typename Sample>
inline void sumPhase(const Sample* in, const int16_t* weights, int taps, int from, int count,
                     int32_t* sums) {
    switch (taps) {
        case 1:
            sumSamples<1, kAdvance>(in, weights, taps, from, count, sums);
            break;
        case 4:
            sumSamples<4, kAdvance>(in, weights, taps, from, count, sums);
            break;
        case 8:
            sumSamples<8, kAdvance>(in, weights, taps, from, count, sums);
            break;
        default:
            sumSamples<0, kAdvance>(in, weights, taps, from, count, sums);
            break;
    }
}

inline int16_t fifteenBits(int32_t sum, int shift) {
    return static_cast<int16_t>(std::min(sum >> shift, 32767));
}

// The pattern from repeat `from` on.
template <typename Sample>
inline void filterPattern(const Pattern<Sample>& p, int from, int count, int shift, int32_t* sums,
                          int16_t* out) {
    for (int q = 0; q < p.period; ++q) {
        int32_t* phaseSums = sums + q * count;
        if (p.advance == 1) {
            sumPhase<1>(p.in[q], p.weights[q], p.taps[q], from, count, phaseSums);
        } else {
            sumPhase<2>(p.in[q], p.weights[q], p.taps[q], from, count, phaseSums);
        }
    }
    if (p.period == 1) {
        for (int k = from; k < count; ++k) out[k] = fifteenBits(sums[k], shift);
    } else {
        const int32_t* second = sums + count;
        for (int k = from; k < count; ++k) {
            out[2 * k] = fifteenBits(sums[k], shift);
            out[2 * k + 1] = fifteenBits(second[k], shift);
        }
    }
}

// sums[i] = start + the weighted sum of rows[k][i] for i from `from`, kTaps rows fixed as
// above.
template <int kTaps>
inline void sumRowsFixed(const int16_t* const* rows, const int16_t* weights, int from, int count,
                         int32_t start, int32_t* sums) {
    const int16_t* r[kTaps];
    int32_t w[kTaps];
    for (int k = 0; k < kTaps; ++k) {
        r[k] = rows[k];
        w[k] = weights[k];
    }
    for (int i = from; i < count; ++i) {
        uint32_t sum = static_cast<uint32_t>(start);
        for (int k = 0; k < kTaps; ++k) sum += static_cast<uint32_t>(r[k][i] * w[k]);
        sums[i] = static_cast<int32_t>(sum);
    }
}

}  // namespace

bool setWideKernels(bool on) {
#if WIDE_KERNELS
    const bool usable = on && __builtin_cpu_supports("avx2") != 0;
#else
    const bool usable = false;
#endif
    return wideKernelsOn().exchange(usable);
}

// Doubling with four taps a phase (the chroma of 4:2:0 and 4:2:2 brought to every pixel) has a
// wide form.
ROW_KERNEL void filterPatternFromBytes(const Pattern<uint8_t>& pattern, int count, int shift,
                                       int32_t* sums, int16_t* out) {
    int from = 0;
#if WIDE_KERNELS
    if (wide() && pattern.period == 2 && pattern.advance == 1 && pattern.taps[0] == 4 &&
        pattern.taps[1] == 4) {
        from = avx2::doubleFourTaps(pattern.in[0], pattern.in[1], pattern.weights[0],
                                    pattern.weights[1], count, shift, out);
    }
#endif
    filterPattern(pattern, from, count, shift, sums, out);
}

// Halving (the chroma of 4:2:0 and 4:2:2 made from every pixel's) has a wide form.
ROW_KERNEL void filterPatternFromWords(const Pattern<int16_t>& pattern, int count, int shift,
                                       int32_t* sums, int16_t* out) {
    int from = 0;
#if WIDE_KERNELS
    if (wide() && pattern.period == 1 && pattern.advance == 2) {
        from = avx2::sumHalving(pattern.in[0], pattern.weights[0], pattern.taps[0], count, sums);
        for (int k = 0; k < from; ++k) out[k] = fifteenBits(sums[k], shift);
    }
#endif
    filterPattern(pattern, from, count, shift, sums, out);
}

// The scaler adds each product as unsigned: a sum past 31 bits would wrap (none gets there).
ROW_KERNEL void sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count,
                        int32_t start, int32_t* sums) {
    int from = 0;
#if WIDE_KERNELS
    if (wide()) from = avx2::sumRows(rows, weights, taps, count, start, sums);
#endif
    switch (taps) {
        case 2:
            sumRowsFixed<2>(rows, weights, from, count, start, sums);
            return;
        case 4:
            sumRowsFixed<4>(rows, weights, from, count, start, sums);
            return;
        case 8:
            sumRowsFixed<8>(rows, weights, from, count, start, sums);
            return;
        default:
            break;
    }
    std::fill(sums + from, sums + count, start);
    for (int k = 0; k < taps; ++k) {
        const int32_t w = weights[k];
        const int16_t* row = rows[k];
        for (int i = from; i < count; ++i) {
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
// through the matrix, every channel held to 30 bits and its top 8 taken. Each pixel is made as
// a word and copied out (which the compiler makes one store).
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
        const uint32_t pixel = static_cast<uint32_t>(std::clamp(b, 0, kTop) >> 22) |
                               static_cast<uint32_t>(std::clamp(g, 0, kTop) >> 22) << 8 |
                               static_cast<uint32_t>(std::clamp(r, 0, kTop) >> 22) << 16 |
                               0xFF000000u;
        std::memcpy(bgra + 4 * i, &pixel, sizeof pixel);
    }
}

// The scaler reads 8-bit RGB into 15 bits with 15-bit factors (luma about 16.5, chroma about
// 128.5, in units of 1 << 7) and alpha into 14; its unscaled horizontal pass doubles them, and
// it stretches luma to full range after that.
ROW_KERNEL void readBgra(const uint8_t* bgra, int count, const RgbToYuvFactors& f, bool fullRange,
                         int16_t* luma, int16_t* u, int16_t* v, int16_t* alpha) {
    int from = 0;
#if WIDE_KERNELS
    if (wide()) from = avx2::readBgra(bgra, count, f, fullRange, luma, u, v, alpha);
#endif
    for (int i = from; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, bgra + 4 * i, sizeof pixel);
        const auto b = static_cast<int32_t>(pixel & 0xFF);
        const auto g = static_cast<int32_t>(pixel >> 8 & 0xFF);
        const auto r = static_cast<int32_t>(pixel >> 16 & 0xFF);
        int32_t y = std::min(((f.ry * r + f.gy * g + f.by * b + 0x80100) >> 9) * 2, 32767);
        if (fullRange) y = (std::min(y, 30189) * 19077 - 39057361) >> 14;
        luma[i] = static_cast<int16_t>(y);
        u[i] = static_cast<int16_t>((f.ru * r + f.gu * g + f.bu * b + 0x400100) >> 9);
        v[i] = static_cast<int16_t>((f.rv * r + f.gv * g + f.bv * b + 0x400100) >> 9);
    }
    if (alpha == nullptr) return;
    for (int i = from; i < count; ++i) {
        const int32_t a = bgra[4 * i + 3];
        alpha[i] = static_cast<int16_t>(std::min((a << 6 | a >> 2) * 2, 32767));
    }
}

ROW_KERNEL void stretchChroma(int16_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        values[i] =
            static_cast<int16_t>((std::min<int32_t>(values[i], 30775) * 4663 - 9289992) >> 12);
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
