// BGRA frames into an encoder's planar YUV at their own size, giving to the bit what FFmpeg's
// scaler gives with SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP
// in a fraction of its time: every pixel through its integer matrix, then the chroma reduced by
// its bicubic filters. 8-bit 4:2:0, 4:2:2 and 4:4:4, 10-bit 4:2:2 and 4:4:4, with alpha where
// the format has it; other formats stay with the scaler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "hosts/cli/convert/across_pass.h"
#include "hosts/cli/convert/colour_factors.h"
#include "hosts/cli/convert/scaler_filter.h"

class BgraToYuv {
  public:
    // Can pictures of this format be made here, on this processor?
    static bool handles(AVPixelFormat format);

    // Ready for frames of this size into this format, with the matrix `table` (as
    // sws_getCoefficients gives it) and range; false when the scaler has to do it.
    bool prepare(AVPixelFormat format, int width, int height, const int table[4], bool fullRange);

    // One frame (rows of width * 4 bytes, `stride` apart) into the planes of a picture.
    void convert(const uint8_t* bgra, ptrdiff_t stride, uint8_t* const planes[],
                 const int strides[]);

  private:
    // Source row `row` read: its luma (and alpha) stored, its chroma filtered across.
    void readRow(const uint8_t* bgra, ptrdiff_t stride, uint8_t* const planes[],
                 const int strides[], int row);
    void store(const int16_t* values, int count, uint8_t* plane, int stride, int row) const;

    int width_ = 0;
    int height_ = 0;
    int chromaWidth_ = 0;
    int chromaHeight_ = 0;
    bool reducedDown_ = false;  // 4:2:0: chroma rows come from the vertical pass
    bool alpha_ = false;
    bool tenBits_ = false;
    bool fullRange_ = false;
    RgbToYuvFactors factors_;
    AcrossPass across_;
    ScalerFilter down_;
    std::vector<int16_t> luma_, alphaRow_, chromaU_, chromaV_;
    std::vector<int16_t> ringU_, ringV_;  // chroma rows filtered across, for the vertical pass
    std::vector<int32_t> sums_;
};
