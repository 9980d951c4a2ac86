// What a chunk of `tinctor render --chunk` carries in its container's tags, so that `tinctor
// join` can tell chunks of one render from others: the version that rendered it, which chunk of
// how many and its frames, the filter's parameters (as a hash) and the source it came from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "base/param_block.h"
#include "hosts/common/status.h"

struct ChunkRecord {
    std::string version;     // of the tinctor that rendered it
    int index = 0;           // K, 1..count
    int count = 0;           // N
    int64_t firstFrame = 0;  // the clip's number of its first frame
    int64_t frames = 0;      // frames it holds
    int64_t clipFrames = 0;  // frames of the whole clip
    std::string parameters;  // hashParameters of the render
    std::string source;      // the source's absolute path, empty for the test pattern
    std::string sourceId;    // identifySource of it
    bool upright = false;    // its pictures were turned as the source's rotation asks
};

using Tags = std::vector<std::pair<std::string, std::string>>;

Tags chunkTags(const ChunkRecord& record);

// The record from a file's metadata; a file without one (not a chunk, or one whose container
// dropped its tags) is refused, named by `name`.
Status readChunkRecord(const AVDictionary* metadata, const std::string& name, ChunkRecord* record);

// A hash of what decides the pixels: the parameter block, the frame size and the frame count
// the formulas see.
std::string hashParameters(const ParamBlock& params, int width, int height, int32_t total);

// Begins the identity of a raw BGRA source, which has no streams but its frames.
constexpr const char* kRawSourceMark = "raw BGRA, ";

// A source file told apart from others without reading it whole: its size and a hash of its
// first and last mebibyte.
Status identifySource(const std::string& path, std::string* id);
