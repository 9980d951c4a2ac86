// Which frames chunk K of N of a clip holds, and how they are found: N ranges of equal frame
// counts (within one), cut on a decoded clip by its own timestamps so that every frame lands in
// exactly one chunk, or by counting frames where the clip does not say when they are shown.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/cli/media/media_reader.h"
#include "hosts/common/status.h"

struct ChunkRequest {
    int index = 0;  // K, 1..count
    int count = 0;  // N; 0: no chunk asked for
    bool given() const { return count > 0; }
};

// "K/N" as --chunk takes it.
Status parseChunk(const std::string& text, ChunkRequest* request);

struct ChunkPlan {
    int64_t first = 0;       // the clip's number of the chunk's first frame
    int64_t frames = 0;      // frames in the chunk
    int64_t clipFrames = 0;  // frames of the clip that the chunks share out
    int64_t total = 0;       // T, as a render of the whole clip gives it to the formulas
    StreamCut cut;           // for the reader, when the clip's frames have times
    bool counted = false;    // cut by counting decoded frames: the render drops those before
};

// Frames first .. first + count - 1 of `frames` belong to the chunk; a clip of fewer frames
// than chunks is refused.
Status chunkRange(const ChunkRequest& request, int64_t frames, int64_t* first, int64_t* count);

// For a clip FFmpeg decodes, from its frame index; `notes` says when it has to be decoded whole
// to count its frames.
Status planDecodedChunk(const ChunkRequest& request, const std::string& path,
                        const ReadOptions& read, bool notes, ChunkPlan* plan);

// For a source that counts its frames itself (the test pattern, raw BGRA).
Status planCountedChunk(const ChunkRequest& request, int64_t frames, ChunkPlan* plan);

// The clip's number of the first frame of a window by time that begins at `windowStart` on the
// video stream's clock, and the clip's frame count as a whole render gives it.
Status numberWindowInClip(const std::string& path, const ReadOptions& read, int64_t windowStart,
                          int64_t* first, int64_t* clipFrames);

struct RenderPlan;

// The chunk's frames and numbering in the render plan: the clip's numbers, T the clip's count
// unless `total` (--total) is above 0.
void planChunkFrames(const ChunkPlan& chunk, int64_t total, RenderPlan* plan);
