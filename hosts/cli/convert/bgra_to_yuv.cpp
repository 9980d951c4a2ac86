/*
 * Converts whole BGRA frames to planar YUV by pulling source rows in order through one row reader,
 * which stores luma and alpha at once and filters chroma across. Where chroma keeps its rows it is
 * stored at once too; for 4:2:0 it goes into a ring of recent rows, from which the vertical filter
 * sums each output row. Preparation must succeed before a frame is converted, since it sizes the
 * buffers and sets the factors. The buffers are shared by all calls on an object, so parallel
 * frames need an object each.
 */
#include "hosts/cli/convert/bgra_to_yuv.h"

#include <algorithm>

#include "hosts/cli/convert/row_kernels.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

struct TargetLayout {
    AVPixelFormat format;
    int shiftAcross;  // log2 of the luma samples a chroma sample covers
    int shiftDown;
    bool alpha;
    int bits;
};
// The scaler's vertical pass into 10 bits has rounding of its own, not written here: 10-bit
// formats are those whose chroma keeps every row.
// clang-format off
constexpr TargetLayout kTargets[] = {
    {AV_PIX_FMT_YUV420P,      1, 1, false, 8},
    {AV_PIX_FMT_YUVA420P,     1, 1, true,  8},
    {AV_PIX_FMT_YUV422P,      1, 0, false, 8},
    {AV_PIX_FMT_YUV444P,      0, 0, false, 8},
    {AV_PIX_FMT_YUVA444P,     0, 0, true,  8},
    {AV_PIX_FMT_YUV422P10LE,  1, 0, false, 10},
    {AV_PIX_FMT_YUV444P10LE,  0, 0, false, 10},
    {AV_PIX_FMT_YUVA444P10LE, 0, 0, true,  10},
};
// clang-format on

const TargetLayout* layoutOf(AVPixelFormat format) {
    for (const TargetLayout& t : kTargets) {
        if (t.format == format) return &t;
    }
    return nullptr;
}

// The vertical pass starts each sum with the scaler's constant dither, 64 in 12 fraction bits.
constexpr int32_t kDitherStart = 64 << 12;

}  // namespace

bool BgraToYuv::handles(AVPixelFormat format) {
    return layoutOf(format) != nullptr && scalerAlignmentKnown();
}

bool BgraToYuv::prepare(AVPixelFormat format, int width, int height, const int table[4],
                        bool fullRange) {
    const TargetLayout* layout = layoutOf(format);
    // Refused here, the object keeps its earlier state; a refusal further down leaves it half
    // changed and not to be used.
    if (layout == nullptr || !scalerAlignmentKnown() || width < 1 || height < 1) return false;
    width_ = width;
    height_ = height;
    // Negating around the shift rounds up, so an odd last column still gets a chroma sample: width
    // 5 with shift 1 gives -(-5 >> 1) = 3.
    chromaWidth_ = -((-width) >> layout->shiftAcross);
    chromaHeight_ = -((-height) >> layout->shiftDown);
    reducedDown_ = layout->shiftDown > 0;
    alpha_ = layout->alpha;
    tenBits_ = layout->bits == 10;
    fullRange_ = fullRange;
    // The default coefficients go along so that the default matrix can be recognised by its
    // values.
    factors_ = rgbToYuvFactors(table, sws_getCoefficients(SWS_CS_DEFAULT));
    if (!across_.prepare({width, chromaWidth_, kAcrossAlign, 1 << 14})) return false;
    down_ = makeBicubicFilter({height, chromaHeight_, kDownAlign, 1 << 12});
    if (down_.taps == 0) return false;
    const auto rowSize = static_cast<size_t>(width);
    const auto chromaRowSize = static_cast<size_t>(chromaWidth_);
    luma_.resize(rowSize);
    alphaRow_.resize(rowSize);
    chromaU_.resize(rowSize);
    chromaV_.resize(rowSize);
    // One slot per tap is enough, because the vertical filter reaches over that many consecutive
    // rows. Without vertical reduction a single slot is overwritten by each row.
    const size_t ringSize = reducedDown_ ? static_cast<size_t>(down_.taps) : 1;
    ringU_.assign(ringSize * chromaRowSize, 0);
    ringV_.assign(ringSize * chromaRowSize, 0);
    sums_.resize(chromaRowSize);
    return true;
}

void BgraToYuv::store(const int16_t* values, int count, uint8_t* plane, int stride, int row) const {
    // The stride counts bytes at either depth, so the offset is applied before the cast to 16-bit
    // samples.
    uint8_t* to = plane + static_cast<ptrdiff_t>(row) * stride;
    if (tenBits_) {
        rows::storeTenBits(values, count, reinterpret_cast<uint16_t*>(to));
    } else {
        rows::storeBytes(values, count, to);
    }
}

void BgraToYuv::readRow(const uint8_t* bgra, ptrdiff_t stride, uint8_t* const planes[],
                        const int strides[], int row) {
    const uint8_t* pixels = bgra + row * stride;
    rows::readBgra(pixels, width_, factors_, fullRange_, luma_.data(), chromaU_.data(),
                   chromaV_.data(), alpha_ ? alphaRow_.data() : nullptr);
    store(luma_.data(), width_, planes[0], strides[0], row);
    if (alpha_) store(alphaRow_.data(), width_, planes[3], strides[3], row);
    // Chroma filtered across into the chroma row's samples.
    const size_t slot = reducedDown_ ? static_cast<size_t>(row % down_.taps) : 0;
    // Row r lives in slot r % taps, overwriting the row read taps rows earlier. With 8 taps, row 9
    // replaces row 1 in slot 1.
    int16_t* u = ringU_.data() + slot * static_cast<size_t>(chromaWidth_);
    int16_t* v = ringV_.data() + slot * static_cast<size_t>(chromaWidth_);
    across_.run(chromaU_.data(), 13, u);
    across_.run(chromaV_.data(), 13, v);
    // Stretched before the rows are stored or summed vertically, so both paths work on full-range
    // chroma.
    if (fullRange_) {
        rows::stretchChroma(u, chromaWidth_);
        rows::stretchChroma(v, chromaWidth_);
    }
    if (!reducedDown_) {
        store(u, chromaWidth_, planes[1], strides[1], row);
        store(v, chromaWidth_, planes[2], strides[2], row);
    }
}

void BgraToYuv::convert(const uint8_t* bgra, ptrdiff_t stride, uint8_t* const planes[],
                        const int strides[]) {
    // Carried through both loops so that each source row is read once. The closing loop reads all
    // rows when chroma is not reduced, and otherwise those the filter did not ask for, whose luma
    // and alpha still have to be stored.
    int next = 0;  // the next source row to read
    if (reducedDown_) {
        const int taps = down_.taps;
        // Sized for the largest filter, so taps must not exceed kMaxFilterTaps.
        const int16_t* rowsU[kMaxFilterTaps];
        const int16_t* rowsV[kMaxFilterTaps];
        for (int r = 0; r < chromaHeight_; ++r) {
            // Successive values must not go back, since the ring cannot return a row it has
            // overwritten.
            const int first = down_.first[static_cast<size_t>(r)];
            // Rows past the last have weight 0: any row will do. The ring holds the last
            // `taps` rows read, which are those of the filter.
            const int last = std::min(first + taps - 1, height_ - 1);
            while (next <= last) readRow(bgra, stride, planes, strides, next++);
            for (int k = 0; k < taps; ++k) {
                // With height 6, 8 taps and first 0, last is 5, so taps 6 and 7 both point at row
                // 5.
                const auto slot = static_cast<size_t>(std::min(first + k, last) % taps);
                rowsU[k] = ringU_.data() + slot * static_cast<size_t>(chromaWidth_);
                rowsV[k] = ringV_.data() + slot * static_cast<size_t>(chromaWidth_);
            }
            const int16_t* weights = down_.weightsOf(r);
            rows::sumRows(rowsU, weights, taps, chromaWidth_, kDitherStart, sums_.data());
            // U has to be stored before V is summed, as both use the same sums.
            rows::storeSumBytes(sums_.data(), chromaWidth_,
                                planes[1] + static_cast<ptrdiff_t>(r) * strides[1]);
            rows::sumRows(rowsV, weights, taps, chromaWidth_, kDitherStart, sums_.data());
            rows::storeSumBytes(sums_.data(), chromaWidth_,
                                planes[2] + static_cast<ptrdiff_t>(r) * strides[2]);
        }
    }
    while (next < height_) readRow(bgra, stride, planes, strides, next++);
}
