#include "hosts/cli/convert/yuv_to_bgra.h"

#include <algorithm>

#include "hosts/cli/convert/row_kernels.h"

namespace {

struct SourceLayout {
    AVPixelFormat format;
    int shiftAcross;  // log2 of the luma samples a chroma sample covers
    int shiftDown;
    bool interleaved;
    bool swapped;
};
// clang-format off
constexpr SourceLayout kSources[] = {
    {AV_PIX_FMT_YUV420P,  1, 1, false, false},
    {AV_PIX_FMT_YUVJ420P, 1, 1, false, false},
    {AV_PIX_FMT_YUV422P,  1, 0, false, false},
    {AV_PIX_FMT_YUVJ422P, 1, 0, false, false},
    {AV_PIX_FMT_YUV444P,  0, 0, false, false},
    {AV_PIX_FMT_YUVJ444P, 0, 0, false, false},
    {AV_PIX_FMT_NV12,     1, 1, true,  false},
    {AV_PIX_FMT_NV21,     1, 1, true,  true},
};
// clang-format on

const SourceLayout* layoutOf(AVPixelFormat format) {
    for (const SourceLayout& s : kSources) {
        if (s.format == format) return &s;
    }
    return nullptr;
}

// What the output stage starts each chroma sum with: its rounding, less the 128 of chroma's
// zero, in the 19 fraction bits of the sum.
constexpr int32_t kChromaStart = (1 << 9) - (128 << 19);

// The output stage has a two-row path of its own, taken where the two weights are those of a
// blend (read unsigned, adding up to 4096): it takes the first row alone below half way, the
// mean of both from there. The weights given here make the general sum do the same.
void matchTwoRowPath(int16_t* w) {
    const auto w0 = static_cast<uint16_t>(w[0]), w1 = static_cast<uint16_t>(w[1]);
    if (w0 + w1 != 4096 || w1 > 4096) return;
    if (w1 < 2048) {
        w[0] = 4096;
        w[1] = 0;
    } else {
        w[0] = w[1] = 2048;
    }
}

}  // namespace

bool YuvToBgra::handles(AVPixelFormat format) {
    return layoutOf(format) != nullptr && scalerAlignmentKnown();
}

bool YuvToBgra::prepare(AVPixelFormat format, int width, int height, const int table[4],
                        bool fullRange) {
    Key key{format, width, height, {table[0], table[1], table[2], table[3]}, fullRange};
    if (key == key_) return ready_;
    key_ = key;
    ready_ = false;
    const SourceLayout* layout = layoutOf(format);
    if (layout == nullptr || !scalerAlignmentKnown() || width < 1 || height < 1) return false;
    chromaWidth_ = -((-width) >> layout->shiftAcross);
    chromaHeight_ = -((-height) >> layout->shiftDown);
    interleaved_ = layout->interleaved;
    swapped_ = layout->swapped;
    factors_ = yuvToRgbFactors(table, fullRange);
    // Chroma to every pixel: across, then down.
    if (!across_.prepare({chromaWidth_, width, kAcrossAlign, 1 << 14})) return false;
    down_ = makeBicubicFilter({chromaHeight_, height, kDownAlign, 1 << 12});
    if (down_.taps == 0) return false;
    downWeights_ = down_.weights;
    if (down_.taps == 2) {
        for (int y = 0; y < height; ++y) matchTwoRowPath(downWeights_.data() + 2 * y);
    }
    const auto rowSize = static_cast<size_t>(width);
    const auto ringSize = static_cast<size_t>(down_.taps);
    ringU_.assign(ringSize * rowSize, 0);
    ringV_.assign(ringSize * rowSize, 0);
    ringRow_.assign(ringSize, -1);
    splitU_.resize(static_cast<size_t>(chromaWidth_));
    splitV_.resize(static_cast<size_t>(chromaWidth_));
    sumsU_.resize(rowSize);
    sumsV_.resize(rowSize);
    ready_ = true;
    return true;
}

void YuvToBgra::filterChromaRow(const uint8_t* const planes[], const int strides[], int row) {
    const size_t slot = static_cast<size_t>(row) % ringRow_.size();
    if (ringRow_[slot] == row) return;
    const uint8_t* u = planes[1] + static_cast<ptrdiff_t>(row) * strides[1];
    const uint8_t* v = nullptr;
    if (interleaved_) {
        rows::splitPairs(u, chromaWidth_, swapped_ ? splitV_.data() : splitU_.data(),
                         swapped_ ? splitU_.data() : splitV_.data());
        u = splitU_.data();
        v = splitV_.data();
    } else {
        v = planes[2] + static_cast<ptrdiff_t>(row) * strides[2];
    }
    const size_t offset = slot * static_cast<size_t>(key_.width);
    across_.run(u, 7, ringU_.data() + offset);
    across_.run(v, 7, ringV_.data() + offset);
    ringRow_[slot] = row;
}

void YuvToBgra::convert(const uint8_t* const planes[], const int strides[], uint8_t* bgra,
                        ptrdiff_t stride) {
    const int width = key_.width;
    std::fill(ringRow_.begin(), ringRow_.end(), -1);
    const int taps = down_.taps;
    const int16_t* rowsU[kMaxFilterTaps];
    const int16_t* rowsV[kMaxFilterTaps];
    for (int y = 0; y < key_.height; ++y) {
        const int first = down_.first[static_cast<size_t>(y)];
        const int16_t* weights = downWeights_.data() + static_cast<ptrdiff_t>(y) * taps;
        for (int k = 0; k < taps; ++k) {
            // Rows past the last have weight 0: any row will do.
            const int row = std::min(first + k, chromaHeight_ - 1);
            filterChromaRow(planes, strides, row);
            const size_t offset =
                static_cast<size_t>(row) % ringRow_.size() * static_cast<size_t>(width);
            rowsU[k] = ringU_.data() + offset;
            rowsV[k] = ringV_.data() + offset;
        }
        rows::sumRows(rowsU, weights, taps, width, kChromaStart, sumsU_.data());
        rows::sumRows(rowsV, weights, taps, width, kChromaStart, sumsV_.data());
        rows::yuvToBgra(planes[0] + static_cast<ptrdiff_t>(y) * strides[0], sumsU_.data(),
                        sumsV_.data(), width, factors_, bgra + y * stride);
    }
}
