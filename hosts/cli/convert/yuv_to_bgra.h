// Decoded 8-bit YUV pictures into BGRA at their own size, giving to the bit what FFmpeg's
// scaler gives with SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP
// in a fraction of its time: the chroma brought to every pixel by its bicubic filters, then
// each pixel through its integer matrix. Planar 4:2:0, 4:2:2 and 4:4:4 (JPEG's forms
// included) and NV12/NV21; other formats, and changes of size, stay with the scaler.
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

class YuvToBgra {
  public:
    // Can pictures of this format be converted here, on this processor?
    static bool handles(AVPixelFormat format);

    // Ready for pictures of this format and size, with the matrix `table` (as
    // sws_getCoefficients gives it) and range; false when the scaler has to do it. Preparing
    // for what it is ready for already costs nothing.
    bool prepare(AVPixelFormat format, int width, int height, const int table[4], bool fullRange);

    // One picture (planes and strides as in an AVFrame) into rows of width * 4 bytes, `stride`
    // apart.
    void convert(const uint8_t* const planes[], const int strides[], uint8_t* bgra,
                 ptrdiff_t stride);

  private:
    // The chroma row `row` filtered across, in the ring of rows the vertical pass reads.
    void filterChromaRow(const uint8_t* const planes[], const int strides[], int row);

    struct Key {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0, height = 0;
        int table[4] = {};
        bool fullRange = false;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    bool ready_ = false;
    int chromaWidth_ = 0;  // of the source's chroma planes
    int chromaHeight_ = 0;
    bool interleaved_ = false;  // NV12 and NV21: one plane of chroma pairs
    bool swapped_ = false;      // NV21: V first
    YuvToRgbFactors factors_;
    AcrossPass across_;
    ScalerFilter down_;
    std::vector<int16_t> downWeights_;    // down_'s, as the scaler's output stage applies them
    std::vector<int16_t> ringU_, ringV_;  // down_.taps rows of width each
    std::vector<int> ringRow_;            // the chroma row each slot holds, -1: none
    std::vector<uint8_t> splitU_, splitV_;
    std::vector<int32_t> sumsU_, sumsV_;
};
