// The frames `tinctor edit` shows: any input that render reads by decoding (a clip, a still, an
// image sequence) or the built-in test pattern, fetched by number in any order. Frames are
// decoded on demand, onward from the last one where that is near, else from a seek, and the
// most recent ones are kept, so scrubbing back and forth decodes each frame once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/cli/media/media_reader.h"
#include "hosts/cli/pipeline/test_pattern.h"

class EditFrames {
  public:
    // An empty input is the test pattern of render's defaults.
    Status open(const std::string& input);
    const SourceInfo& info() const;
    int64_t count() const { return count_; }

    // Frame `index` into pixels (width x height BGRA); false when it cannot be had.
    bool fetch(int64_t index, uint8_t* pixels);

  private:
    struct Cached {
        int64_t index = -1;
        uint64_t used = 0;
        std::vector<uint8_t> pixels;
    };
    Cached* slotFor(int64_t index);
    bool readTo(int64_t index);

    std::unique_ptr<MediaReader> reader_;
    std::unique_ptr<FrameStage> developer_;  // turns a decoded picture into the frame's pixels
    std::unique_ptr<TestPattern> pattern_;
    int64_t count_ = 0;
    int64_t next_ = 0;  // the frame the reader gives next
    uint64_t clock_ = 0;
    std::vector<Cached> cache_;
    Frame frame_;
};
