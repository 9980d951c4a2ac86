#include "hosts/cli/media/encoder_packer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Does the format's chroma cover two pixels across?
bool halvesChromaAcross(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && isYuv(format) && d->log2_chroma_w > 0;
}

// The width a packer converts to: an odd width one pixel wider where chroma covers pixel pairs.
int convertedWidth(const PackedShape& shape) {
    return halvesChromaAcross(shape.format) && shape.frameWidth % 2 != 0 ? shape.frameWidth + 1
                                                                         : shape.frameWidth;
}

}  // namespace

Status openPicturePool(PackedShape* shape, const std::string& path) {
    // Room for the converted width, which may be a pixel more than the encoder's.
    shape->pool = PicturePool::make(shape->format, std::max(shape->width, convertedWidth(*shape)),
                                    shape->height);
    if (!shape->pool) return failure("out of memory writing '%s'", path.c_str());
    return Status::success();
}

Status EncoderPacker::open(const PackedShape& shape, const std::string& path,
                           std::unique_ptr<EncoderPacker>* packer) {
    std::unique_ptr<EncoderPacker> p(new EncoderPacker(shape, path));
    // An odd width is converted one pixel wider, its last column repeated: each chroma sample
    // then covers the pair of pixels it stands for, as ffmpeg's own conversion sites it, instead
    // of stretching the chroma over the odd width.
    p->convertedWidth_ = convertedWidth(shape);
    if (p->convertedWidth_ != shape.frameWidth) {
        p->padded_.resize(size_t{4} * static_cast<size_t>(p->convertedWidth_) *
                          static_cast<size_t>(shape.frameHeight));
    }
    if (isYuv(shape.format)) {
        p->fastReady_ =
            p->fast_.prepare(shape.format, p->convertedWidth_, shape.frameHeight,
                             sws_getCoefficients(shape.colour.swsMatrix), shape.colour.fullRange);
    }
    if (p->fastReady_) {
        *packer = std::move(p);
        return Status::success();
    }
    // Accurate rounding and full chroma both ways: what leaves is as close to the frame as the
    // format allows.
    constexpr int kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    p->scaler_.reset(sws_getContext(p->convertedWidth_, shape.frameHeight, AV_PIX_FMT_BGRA,
                                    p->convertedWidth_, shape.frameHeight, shape.format, kFlags,
                                    nullptr, nullptr, nullptr));
    if (!p->scaler_) {
        return failure("cannot convert BGRA to %s for '%s'", av_get_pix_fmt_name(shape.format),
                       path.c_str());
    }
    if (isYuv(shape.format)) {
        sws_setColorspaceDetails(p->scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(shape.colour.swsMatrix),
                                 shape.colour.fullRange, 0, 1 << 16, 1 << 16);
    }
    *packer = std::move(p);
    return Status::success();
}

Status EncoderPacker::newPicture(AVFrame* picture) const {
    av_frame_unref(picture);
    if (!shape_.pool->fill(picture)) return failure("out of memory writing '%s'", path_.c_str());
    // Some encoders (ProRes) write the frame's colour tags rather than the stream's.
    picture->colorspace = shape_.matrix;
    picture->color_range = shape_.range;
    picture->color_primaries = shape_.primaries;
    picture->color_trc = shape_.transfer;
    picture->width = shape_.width;
    return Status::success();
}

Status EncoderPacker::run(Frame* frame) {
    auto* packed = dynamic_cast<EncoderPicture*>(frame->picture.get());
    if (packed == nullptr) {
        frame->picture = std::make_unique<EncoderPicture>();
        packed = static_cast<EncoderPicture*>(frame->picture.get());
    }
    return pack(*frame, packed);
}

Status EncoderPacker::pack(const Frame& frame, EncoderPicture* packed) {
    if (!packed->frame) packed->frame.reset(av_frame_alloc());
    if (!packed->frame) return failure("out of memory writing '%s'", path_.c_str());
    AVFrame* f = packed->frame.get();
    // The encoder may still hold the picture of this frame's slot from an earlier frame.
    if (f->buf[0] == nullptr || av_frame_is_writable(f) == 0) {
        Status made = newPicture(f);
        if (!made.ok) return made;
    }
    const uint8_t* planes[4] = {frame.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame.rowBytes(), 0, 0, 0};
    if (!padded_.empty()) {
        const size_t row = static_cast<size_t>(frame.rowBytes());
        const size_t paddedRow = row + 4;
        for (int y = 0; y < frame.height; ++y) {
            uint8_t* to = padded_.data() + paddedRow * static_cast<size_t>(y);
            std::memcpy(to, frame.pixels.data() + row * static_cast<size_t>(y), row);
            std::memcpy(to + row, to + row - 4, 4);
        }
        planes[0] = padded_.data();
        strides[0] = static_cast<int>(paddedRow);
    }
    if (fastReady_) {
        fast_.convert(planes[0], strides[0], f->data, f->linesize);
    } else {
        sws_scale(scaler_.get(), planes, strides, 0, frame.height, f->data, f->linesize);
    }
    // Padding for even sides repeats the last luma column and row.
    const int width = shape_.frameWidth, height = shape_.frameHeight;
    if (f->width > width && convertedWidth_ == width) {
        for (int y = 0; y < height; ++y) {
            uint8_t* line = f->data[0] + ptrdiff_t{y} * f->linesize[0];
            line[width] = line[width - 1];
        }
    }
    if (f->height > height) {
        std::memcpy(f->data[0] + ptrdiff_t{height} * f->linesize[0],
                    f->data[0] + ptrdiff_t{height - 1} * f->linesize[0],
                    static_cast<size_t>(f->width));
    }
    return Status::success();
}
