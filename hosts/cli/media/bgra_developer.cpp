#include "hosts/cli/media/bgra_developer.h"

#include <cinttypes>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Why the scaler made no converter for a picture: a format it cannot read, or a change of size
// it cannot make in one step (it refuses some steep changes of shape, such as 320x240 to
// 16384x2, which it makes in two).
Status converterRefusal(const std::string& path, const AVFrame* in, int width, int height) {
    const auto format = static_cast<AVPixelFormat>(in->format);
    if (sws_isSupportedInput(format) == 0 || (in->width == width && in->height == height)) {
        return failure("'%s': cannot convert %s pictures to BGRA", path.c_str(),
                       av_get_pix_fmt_name(format));
    }
    return failure(
        "'%s': cannot scale its %dx%d pictures to %dx%d in one step, a change of shape too steep "
        "for the scaler: render it to a size in between first, or scale it with ffmpeg's scale "
        "filter",
        path.c_str(), in->width, in->height, width, height);
}

}  // namespace

Status BgraDeveloper::convert(const AVFrame* in, int width, int height, uint8_t* bgra) {
    const auto format = static_cast<AVPixelFormat>(in->format);
    // A frame that names no matrix has the clip's, as players assume it.
    const int space =
        in->colorspace == AVCOL_SPC_UNSPECIFIED ? info_.colour.matrix : in->colorspace;
    const bool full = isJpegFormat(format) || in->color_range == AVCOL_RANGE_JPEG;
    if (in->width == width && in->height == height && isYuv(format) &&
        fast_.prepare(format, width, height, sws_getCoefficients(space), full)) {
        fast_.convert(in->data, in->linesize, bgra, ptrdiff_t{4} * width);
        return Status::success();
    }
    // Frames that change size on the way are scaled to the clip's size. Accurate rounding and
    // chroma interpolated to every pixel: a lossless output of a 4:4:4 source stays exact.
    constexpr int kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    scaler_.reset(sws_getCachedContext(scaler_.release(), in->width, in->height, format, width,
                                       height, AV_PIX_FMT_BGRA, kFlags, nullptr, nullptr, nullptr));
    if (!scaler_) return converterRefusal(path_, in, width, height);
    if (isYuv(format)) {
        sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(space), full,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    int strides[4] = {4 * width, 0, 0, 0};
    sws_scale(scaler_.get(), in->data, in->linesize, 0, in->height, planes, strides);
    return Status::success();
}

Status BgraDeveloper::run(Frame* frame) {
    auto* picture = static_cast<DecodedPicture*>(frame->picture.get());
    const AVFrame* in = picture->frame.get();
    const auto format = static_cast<AVPixelFormat>(in->format);
    if (!checkFrameSize(in->width, in->height, path_.c_str()).ok || format == AV_PIX_FMT_NONE) {
        return failure("'%s': frame %" PRId64 " has no usable picture", path_.c_str(),
                       picture->index);
    }
    // A picture to be turned is converted at its stored sides, then turned into the frame.
    const int width = turn_.transpose ? info_.height : info_.width;
    const int height = turn_.transpose ? info_.width : info_.height;
    const bool turned = !turn_.upright();
    if (turned) stored_.resize(frame->byteCount());
    Status converted = convert(in, width, height, turned ? stored_.data() : frame->pixels.data());
    if (!converted.ok) return converted;
    if (turned) turnUpright(stored_.data(), width, height, turn_, frame->pixels.data());
    frame->picture.reset();  // the decoder's buffer goes back to it
    return Status::success();
}
