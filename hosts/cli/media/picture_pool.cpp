#include "hosts/cli/media/picture_pool.h"

#include <algorithm>

std::shared_ptr<PicturePool> PicturePool::make(AVPixelFormat format, int width, int height) {
    // One picture made the usual way shows the layout: its strides, its planes' places in its
    // one buffer, and the buffer's size.
    AVFrame* model = av_frame_alloc();
    if (model == nullptr) return nullptr;
    model->format = format;
    model->width = width;
    model->height = height;
    std::shared_ptr<PicturePool> pool;
    if (av_frame_get_buffer(model, 0) == 0 && model->buf[0] != nullptr &&
        model->buf[1] == nullptr) {
        pool.reset(new PicturePool);
        pool->format_ = format;
        pool->width_ = width;
        pool->height_ = height;
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
            pool->strides_[i] = model->linesize[i];
            pool->offsets_[i] =
                model->data[i] != nullptr ? model->data[i] - model->buf[0]->data : -1;
        }
        pool->pool_ = av_buffer_pool_init(model->buf[0]->size, nullptr);
        if (pool->pool_ == nullptr) pool.reset();
    }
    av_frame_free(&model);
    return pool;
}

PicturePool::~PicturePool() {
    // The buffers still out are freed when their pictures let go of them.
    av_buffer_pool_uninit(&pool_);
}

bool PicturePool::fill(AVFrame* picture) const {
    picture->buf[0] = av_buffer_pool_get(pool_);
    if (picture->buf[0] == nullptr) return false;
    picture->format = format_;
    picture->width = width_;
    picture->height = height_;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        picture->linesize[i] = strides_[i];
        picture->data[i] = offsets_[i] >= 0 ? picture->buf[0]->data + offsets_[i] : nullptr;
    }
    picture->extended_data = picture->data;
    return true;
}
