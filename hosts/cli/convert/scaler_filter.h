// The resampling filters of FFmpeg's scaler under the bicubic flag, computed with its integer
// arithmetic step for step, so that a conversion written here takes the same weights and gives
// its results to the bit: for each output sample, the first input sample it reads and the
// weights of its taps from there.
#pragma once

#include <cstdint>
#include <vector>

struct ScalerFilter {
    int taps = 0;                  // weights per output sample; 0: the scaler would refuse
    std::vector<int32_t> first;    // the first input sample of each output sample
    std::vector<int16_t> weights;  // `taps` per output sample

    const int16_t* weightsOf(int sample) const { return weights.data() + sample * taps; }
};

// Filters of this many taps or more the scaler does not make: it scales in two steps instead.
constexpr int kMaxFilterTaps = 256 * 16 / 24;

// The scaler rounds its tap counts up to a multiple that depends on the processor: these on
// x86, where it always finds MMX. Elsewhere (or should the flag be missing) its filters are not
// known here, and conversions are left to it.
constexpr int kAcrossAlign = 4;
constexpr int kDownAlign = 2;
bool scalerAlignmentKnown();

// One direction of one plane. Samples sit at the centre of the luma samples they cover, as the
// scaler places chroma unless told otherwise; the tap count is rounded up to `align`, and the
// weights of an output sample add up to about `one` (1 << 14 across, 1 << 12 down).
struct FilterRequest {
    int inSize = 0;
    int outSize = 0;
    int align = 1;
    int one = 0;
};

ScalerFilter makeBicubicFilter(const FilterRequest& request);
