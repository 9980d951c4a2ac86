// Seeking a decoded clip to a frame by its number, for the editor's scrubber: the frames' times
// come from the packets of the video stream, and decoding starts again at the key frame before
// the time of the frame asked for, dropping the frames before it as a window's start does.
#include <algorithm>

#include "hosts/cli/media/media_reader.h"

Status MediaReader::seekToFrame(int64_t index) {
    if (format_->pb == nullptr || (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
        return failure("'%s' cannot seek: it can be read only once", name());
    }
    if (frameTimes_.empty()) {
        AVFormatContext* scan = nullptr;
        if (avformat_open_input(&scan, url().c_str(), format_->iformat, nullptr) < 0) {
            return failure("cannot open '%s' again to list its frames", name());
        }
        AVPacket* packet = av_packet_alloc();
        while (packet != nullptr && av_read_frame(scan, packet) >= 0) {
            if (packet->stream_index == stream_) {
                const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (at != AV_NOPTS_VALUE) frameTimes_.push_back(at);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&scan);
        std::sort(frameTimes_.begin(), frameTimes_.end());
    }
    if (index < 0 || index >= static_cast<int64_t>(frameTimes_.size())) {
        return failure("'%s' has no frame %lld", name(), static_cast<long long>(index));
    }
    const int64_t at = frameTimes_[static_cast<size_t>(index)];
    if (av_seek_frame(format_, stream_, at, AVSEEK_FLAG_BACKWARD) < 0) {
        return failure("'%s' cannot seek to frame %lld", name(), static_cast<long long>(index));
    }
    avcodec_flush_buffers(decoder_.get());
    windowStart_ = at;
    lastPts_ = AV_NOPTS_VALUE;
    ended_ = false;
    draining_ = false;
    return Status::success();
}
