// Buffers for an encoder's pictures of one format and size, kept in a pool: a picture that the
// encoder lets go of gives its buffer back for the next one. Encoders with frame threads
// (ProRes) hold each picture until a thread has encoded it, so a picture cannot be reused in
// place; without the pool every frame would free megabytes and allocate them afresh, for the
// kernel to hand out and clear again.
#pragma once

#include <cstddef>
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

class PicturePool {
  public:
    // Pictures laid out as av_frame_get_buffer lays them out; null when it cannot make one.
    static std::shared_ptr<PicturePool> make(AVPixelFormat format, int width, int height);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // `picture` (unreferenced) gets a buffer, its format, size, strides and planes; false when
    // out of memory. Safe to call from several threads.
    bool fill(AVFrame* picture) const;

  private:
    PicturePool() = default;

    AVBufferPool* pool_ = nullptr;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int width_ = 0;
    int height_ = 0;
    int strides_[AV_NUM_DATA_POINTERS] = {};
    ptrdiff_t offsets_[AV_NUM_DATA_POINTERS] = {};  // of each plane in the buffer, -1: none
};
