#include "hosts/cli/commands/edit_frames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPatternWidth = 320;  // render's test pattern
constexpr int kPatternHeight = 240;
constexpr int64_t kPatternLength = 50;
constexpr size_t kCacheBytes = size_t{448} << 20;
constexpr size_t kCacheFrames = 64;
// Frames ahead that are decoded on rather than sought: a seek starts at a key frame, which
// may lie that far back anyway.
constexpr int64_t kReadOnFrames = 30;

}  // namespace

Status EditFrames::open(const std::string& input) {
    if (input.empty()) {
        pattern_ = std::make_unique<TestPattern>(kPatternWidth, kPatternHeight, kPatternLength,
                                                 FrameRate{25, 1});
        count_ = kPatternLength;
    } else {
        if (input == "-") return failure("tinctor edit reads a file, not standard input");
        reader_ = std::make_unique<MediaReader>();
        Status opened = reader_->open(input, ReadOptions{});
        if (!opened.ok) return opened;
        count_ = reader_->info().frameCount;
        if (count_ <= 0) return failure("'%s': its frames cannot be counted", input.c_str());
        frame_.allocate(info().width, info().height);
        developer_ = reader_->developer();
    }
    const size_t frameBytes = static_cast<size_t>(info().width) * info().height * 4;
    const size_t slots =
        std::clamp<size_t>(kCacheBytes / std::max<size_t>(frameBytes, 1), 2, kCacheFrames);
    cache_.resize(slots);
    return Status::success();
}

const SourceInfo& EditFrames::info() const {
    return reader_ ? reader_->info() : pattern_->info();
}

// The slot of the frame if it is kept, else the least recently used one.
EditFrames::Cached* EditFrames::slotFor(int64_t index) {
    Cached* oldest = &cache_[0];
    for (Cached& c : cache_) {
        if (c.index == index) return &c;
        if (c.used < oldest->used) oldest = &c;
    }
    return oldest;
}

// Decodes on to frame `index`, keeping each frame it passes. Going back, the seek starts as
// many frames before it as the cache holds: scrubbing on backwards finds them kept, and they
// were decoded on the way from the key frame anyway.
bool EditFrames::readTo(int64_t index) {
    if (index < next_ || index > next_ + kReadOnFrames) {
        const int64_t keep = static_cast<int64_t>(cache_.size()) - 1;
        const int64_t from = index < next_ ? std::max<int64_t>(0, index - keep) : index;
        if (!reader_->seekToFrame(from).ok) return false;
        next_ = from;
    }
    while (next_ <= index) {
        bool end = false;
        if (!reader_->read(&frame_, &end).ok || end) return false;
        // As the render's workers develop a frame, so that the preview shows what it renders.
        if (developer_ && frame_.picture && !developer_->run(&frame_).ok) return false;
        Cached* slot = slotFor(next_);
        slot->index = next_;
        slot->used = ++clock_;
        slot->pixels = frame_.pixels;
        ++next_;
    }
    return true;
}

bool EditFrames::fetch(int64_t index, uint8_t* pixels) {
    if (index < 0 || index >= count_) return false;
    const size_t bytes = static_cast<size_t>(info().width) * info().height * 4;
    if (pattern_) return pattern_->readAt(index, pixels);
    Cached* slot = slotFor(index);
    if (slot->index != index) {
        if (!readTo(index)) return false;
        slot = slotFor(index);
        if (slot->index != index) return false;
    }
    slot->used = ++clock_;
    std::memcpy(pixels, slot->pixels.data(), std::min(bytes, slot->pixels.size()));
    return true;
}
