#include "hosts/cli/convert/scaler_filter.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

// The scaler keeps weights in 64-bit fixed point until it normalises them, with 54 fraction
// bits, fewer for steep reductions.
constexpr int kFractionBits = 54;
// Weights this small (relative to 1) at a filter's ends are dropped.
constexpr double kNegligible = 0.002;
// The bicubic's reach in input samples on either side, for enlargements.
constexpr int kReach = 4;
// Sample sites in 1/256 of a sample, offset by 128: every plane is centred.
constexpr int64_t kSite = 128;

int floorLog2(int value) {
    int bits = 0;
    while (value > 1) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

int64_t roundedDivide(int64_t a, int64_t b) {
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

// The step between output samples in input samples, 16.16 fixed point, as the scaler rounds it.
int64_t stepBetween(int inSize, int outSize) {
    return ((int64_t{inSize} << 16) + (outSize >> 1)) / outSize;
}

// The bicubic kernel (B = 0, C = 0.6, the scaler's defaults) at distance d, 30 fraction bits,
// scaled to `unit`.
int64_t bicubic(int64_t d, int64_t unit) {
    constexpr int64_t B = 0;
    constexpr auto C = static_cast<int64_t>(0.6 * (1 << 24));
    constexpr int64_t kOne = int64_t{1} << 24;
    int64_t weight = 0;
    if (d < int64_t{1} << 31) {
        const int64_t dd = (d * d) >> 30;
        const int64_t ddd = (dd * d) >> 30;
        if (d < int64_t{1} << 30) {
            weight = (12 * kOne - 9 * B - 6 * C) * ddd + (-18 * kOne + 12 * B + 6 * C) * dd +
                     (6 * kOne - 2 * B) * (int64_t{1} << 30);
        } else {
            weight = (-B - 6 * C) * ddd + (6 * B + 30 * C) * dd + (-12 * B - 48 * C) * d +
                     (8 * B + 24 * C) * (int64_t{1} << 30);
        }
    }
    return weight / ((int64_t{1} << kFractionBits) / unit);
}

// The filter before it is trimmed: `taps` weights per output sample.
struct RawFilter {
    int taps = 0;
    std::vector<int32_t> first;
    std::vector<int64_t> weights;

    int64_t* of(int sample) { return weights.data() + static_cast<size_t>(sample) * taps; }
};

RawFilter rawFilter(const FilterRequest& r, int64_t unit) {
    RawFilter f;
    const int64_t step = stepBetween(r.inSize, r.outSize);
    f.first.resize(static_cast<size_t>(r.outSize));
    if (std::abs(step - 0x10000) < 10) {
        // The same size: each output sample is its input sample.
        f.taps = 1;
        f.weights.assign(static_cast<size_t>(r.outSize), unit);
        for (int i = 0; i < r.outSize; ++i) f.first[static_cast<size_t>(i)] = i;
        return f;
    }
    const bool enlarging = step <= 1 << 16;
    f.taps = enlarging ? 1 + kReach : 1 + (kReach * r.inSize + r.outSize - 1) / r.outSize;
    f.taps = std::max(std::min(f.taps, r.inSize - 2), 1);
    f.weights.resize(static_cast<size_t>(r.outSize) * static_cast<size_t>(f.taps));
    // The output sample's centre in input samples, 1/(1 << 17) of a sample.
    int64_t centre = ((kSite * step) >> 7) - ((kSite * 0x10000) >> 7);
    for (int i = 0; i < r.outSize; ++i) {
        int x = static_cast<int>((centre - (f.taps - 2) * (int64_t{1} << 16)) / (1 << 17));
        f.first[static_cast<size_t>(i)] = x;
        int64_t* w = f.of(i);
        for (int j = 0; j < f.taps; ++j, ++x) {
            int64_t d = std::abs(int64_t{x} * (1 << 17) - centre) << 13;
            if (!enlarging) d = d * r.outSize / r.inSize;
            w[j] = bicubic(d, unit);
        }
        centre += 2 * step;
    }
    return f;
}

// Drops negligible weights at both ends (moving the filter right where it begins with them,
// while the first samples stay in order) and returns the taps the longest filter still needs.
int trimEnds(RawFilter& f, int outSize, int64_t unit) {
    const double negligible = kNegligible * static_cast<double>(unit);
    int needed = 0;
    for (int i = outSize - 1; i >= 0; --i) {
        int64_t* w = f.of(i);
        int64_t dropped = 0;
        for (int j = 0; j < f.taps; ++j) {
            dropped += std::abs(w[0]);
            if (static_cast<double>(dropped) > negligible) break;
            if (i < outSize - 1 &&
                f.first[static_cast<size_t>(i)] >= f.first[static_cast<size_t>(i) + 1]) {
                break;
            }
            std::copy(w + 1, w + f.taps, w);
            w[f.taps - 1] = 0;
            ++f.first[static_cast<size_t>(i)];
        }
        int kept = f.taps;
        dropped = 0;
        for (int j = f.taps - 1; j > 0; --j) {
            dropped += std::abs(w[j]);
            if (static_cast<double>(dropped) > negligible) break;
            --kept;
        }
        needed = std::max(needed, kept);
    }
    return needed;
}

// Keeps every tap inside the input: weights before its start are added to the first sample,
// and a filter reaching past its end is moved left with the weights past it added to the last.
void keepInside(RawFilter& f, int outSize, int inSize) {
    for (int i = 0; i < outSize; ++i) {
        int64_t* w = f.of(i);
        int32_t& first = f.first[static_cast<size_t>(i)];
        if (first < 0) {
            for (int j = 1; j < f.taps; ++j) {
                w[std::max(j + first, 0)] += w[j];
                w[j] = 0;
            }
            first = 0;
        }
        if (first + f.taps > inSize) {
            const int shift = first + std::min(f.taps - inSize, 0);
            int64_t past = 0;
            for (int j = f.taps - 1; j >= 0; --j) {
                if (first + j >= inSize) {
                    past += w[j];
                    w[j] = 0;
                }
            }
            for (int j = f.taps - 1; j >= 0; --j) w[j] = j < shift ? 0 : w[j - shift];
            first -= shift;
            w[inSize - 1 - first] += past;
        }
    }
}

}  // namespace

bool scalerAlignmentKnown() {
#if defined(__x86_64__) || defined(__i386__)
    return (av_get_cpu_flags() & AV_CPU_FLAG_MMX) != 0;
#else
    return false;
#endif
}

ScalerFilter makeBicubicFilter(const FilterRequest& r) {
    const int64_t unit = int64_t{1}
                         << (kFractionBits - std::min(floorLog2(r.inSize / r.outSize), 8));
    RawFilter raw = rawFilter(r, unit);
    const int needed = trimEnds(raw, r.outSize, unit);
    // A single tap down is not padded: the scaler has a path of its own for it.
    const int align = needed == 1 && r.align == 2 ? 1 : r.align;
    const int taps = (needed + align - 1) & ~(align - 1);
    ScalerFilter out;
    if (taps >= kMaxFilterTaps) return out;

    RawFilter f;
    f.taps = taps;
    f.first = raw.first;
    f.weights.assign(static_cast<size_t>(r.outSize) * static_cast<size_t>(taps), 0);
    for (int i = 0; i < r.outSize; ++i) {
        std::copy_n(raw.of(i), std::min(taps, raw.taps), f.of(i));
    }
    keepInside(f, r.outSize, r.inSize);

    // Integer weights of `one` in all, each rounding error carried to the next tap.
    out.taps = taps;
    out.first = f.first;
    out.weights.resize(f.weights.size());
    for (int i = 0; i < r.outSize; ++i) {
        const int64_t* w = f.of(i);
        int64_t sum = 0;
        for (int j = 0; j < taps; ++j) sum += w[j];
        sum = (sum + r.one / 2) / r.one;
        if (sum == 0) sum = 1;
        int64_t error = 0;
        for (int j = 0; j < taps; ++j) {
            const int64_t v = w[j] + error;
            const int64_t weight = roundedDivide(v, sum);
            out.weights[static_cast<size_t>(i) * static_cast<size_t>(taps) +
                        static_cast<size_t>(j)] = static_cast<int16_t>(weight);
            error = v - weight * sum;
        }
    }
    return out;
}
