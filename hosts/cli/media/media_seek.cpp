// Seeking a decoded clip to a frame by its number, for the editor's scrubber: the clip's frame
// index (read once) gives the frame's time and the key frame to decode from, and the frames
// before it are dropped as at a window's start.
#include "hosts/cli/media/frame_index.h"
#include "hosts/cli/media/media_reader.h"

Status MediaReader::seekToFrame(int64_t index) {
    if (format_->pb == nullptr || (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
        return failure("'%s' cannot seek: it can be read only once", name());
    }
    if (!frameIndex_.timed()) {
        bool decoded = false;
        Status indexed = indexFrames(path_, "", FrameRate{0, 0}, false, &frameIndex_, &decoded);
        if (!indexed.ok) return indexed;
        if (!frameIndex_.timed()) return failure("'%s': its frames carry no times", name());
    }
    if (index < 0 || index >= frameIndex_.frames()) {
        return failure("'%s' has no frame %lld", name(), static_cast<long long>(index));
    }
    const int64_t at = frameIndex_.pts[static_cast<size_t>(index)];
    const int64_t from = frameIndex_.seekPointFor(at);
    const int64_t seekTo = from == INT64_MIN ? at : from;
    if (av_seek_frame(format_, stream_, seekTo, AVSEEK_FLAG_BACKWARD) < 0) {
        return failure("'%s' cannot seek to frame %lld", name(), static_cast<long long>(index));
    }
    avcodec_flush_buffers(decoder_.get());
    windowStart_ = at;
    lastPts_ = AV_NOPTS_VALUE;
    ended_ = false;
    draining_ = false;
    return Status::success();
}
