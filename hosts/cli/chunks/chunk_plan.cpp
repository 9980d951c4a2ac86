/*
 * Turns a K/N request into a range of a clip's frames and then into the form a render can follow.
 * parseChunk checks the text, chunkRange does the arithmetic for both planners, and
 * planChunkFrames carries the finished ChunkPlan into the RenderPlan. The `counted` flag decides
 * the route: a clip with frame times gets a StreamCut for the reader, any other is delivered from
 * its start and trimmed by frame number. numberWindowInClip stands apart and numbers a window cut
 * by time.
 */
#include "hosts/cli/chunks/chunk_plan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "hosts/cli/media/frame_index.h"
#include "hosts/cli/pipeline/render_pipeline.h"

namespace {

constexpr int kMaxChunks = 1000000;

// Takes plain digits only, so a sign, a space or a second slash is refused. Seven digits at most
// keep n within int and still admit kMaxChunks; `value` is written only on success.
bool parseCount(const char* begin, const char* end, int* value) {
    if (begin == end || end - begin > 7) return false;
    int n = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
    }
    *value = n;
    return true;
}

}  // namespace

Status parseChunk(const std::string& text, ChunkRequest* request) {
    const size_t slash = text.find('/');
    const char* s = text.c_str();
    int k = 0, n = 0;
    if (slash == std::string::npos || !parseCount(s, s + slash, &k) ||
        !parseCount(s + slash + 1, s + text.size(), &n)) {
        return failure("--chunk '%s': expected K/N, the K-th of N chunks, such as 3/8",
                       text.c_str());
    }
    // N is checked before K because the next message quotes 1..N as the valid range.
    if (n < 1 || n > kMaxChunks) {
        return failure("--chunk '%s': N, the number of chunks, is 1..%d", text.c_str(), kMaxChunks);
    }
    if (k < 1 || k > n) {
        return failure("--chunk '%s': K counts the chunks from 1 to N (here 1..%d)", text.c_str(),
                       n);
    }
    *request = ChunkRequest{k, n};
    return Status::success();
}

// Both ends come from the same rounded-down division, so one chunk ends where the next begins. 10
// frames in 3 chunks give 0+3, 3+3 and 6+4. On refusal the outputs stay as they were.
Status chunkRange(const ChunkRequest& request, int64_t frames, int64_t* first, int64_t* count) {
    if (frames < request.count) {
        return failure("--chunk %d/%d: the clip has %" PRId64 " frame%s, so at most %" PRId64
                       " chunks",
                       request.index, request.count, frames, frames == 1 ? "" : "s", frames);
    }
    *first = (request.index - 1) * frames / request.count;
    *count = request.index * frames / request.count - *first;
    return Status::success();
}

Status planDecodedChunk(const ChunkRequest& request, const std::string& path,
                        const ReadOptions& read, bool notes, ChunkPlan* plan) {
    FrameIndex index;
    bool decoded = false;
    Status status = indexFrames(path, read.format, read.rate, true, &index, &decoded);
    if (!status.ok) return status;
    if (decoded && notes) {
        std::fprintf(stderr,
                     "tinctor: note: '%s' does not say when its frames are shown, so its frames "
                     "were counted by decoding it whole, and this chunk decodes every frame "
                     "before its own\n",
                     path.c_str());
    }
    status = chunkRange(request, index.frames(), &plan->first, &plan->frames);
    if (!status.ok) return status;
    plan->clipFrames = index.frames();
    plan->total = index.renderCount;
    plan->counted = !index.timed();
    // A counted plan keeps the default cut, since there are no times to cut by.
    if (plan->counted) return Status::success();
    // From the first frame's time to the next chunk's: every frame the decoder gives falls into
    // one chunk, the first and last open towards the clip's ends.
    const int64_t next = plan->first + plan->frames;
    StreamCut& cut = plan->cut;
    cut.from = plan->first == 0 ? INT64_MIN : index.pts[static_cast<size_t>(plan->first)];
    // For the last chunk `next` equals the frame count and names no frame, so it must not index
    // pts.
    cut.to = next == index.frames() ? INT64_MAX : index.pts[static_cast<size_t>(next)];
    cut.seekTo = plan->first == 0 ? INT64_MIN : index.seekPointFor(cut.from);
    cut.frames = plan->frames;
    return Status::success();
}

// The plan is partly filled even on failure, so the status has to be checked before it is used.
Status planCountedChunk(const ChunkRequest& request, int64_t frames, ChunkPlan* plan) {
    Status status = chunkRange(request, frames, &plan->first, &plan->frames);
    plan->clipFrames = plan->total = frames;
    plan->counted = true;
    return status;
}

Status numberWindowInClip(const std::string& path, const ReadOptions& read, int64_t windowStart,
                          int64_t* first, int64_t* clipFrames) {
    FrameIndex index;
    bool decoded = false;
    Status status = indexFrames(path, read.format, read.rate, false, &index, &decoded);
    if (!status.ok) return status;
    if (!index.timed()) {
        return failure(
            "'%s' does not say when its frames are shown, so a cut by time cannot be numbered as "
            "the whole clip (--chunk cuts it by frames)",
            path.c_str());
    }
    *first = windowStart == INT64_MIN ? 0 : index.framesBefore(windowStart);
    *clipFrames = index.renderCount;
    return Status::success();
}

// Chunk 2/3 of 10 frames, when counted, renders frames 3 to 5 with offset 0, as the numbers
// already run from the clip's start. Otherwise its frames arrive numbered from 0 and offset 3
// restores the clip's numbers.
void planChunkFrames(const ChunkPlan& chunk, int64_t total, RenderPlan* plan) {
    if (chunk.counted) {
        plan->first = chunk.first;
        plan->last = chunk.first + chunk.frames - 1;
        plan->partOffset = 0;
    } else {
        // The reader delivers the chunk's frames alone.
        plan->first = 0;
        plan->last = INT64_MAX;
        plan->partOffset = chunk.first;
    }
    // The minimum is taken in 64 bits, before the cast could wrap a large count.
    plan->total =
        static_cast<int32_t>(std::min<int64_t>(total > 0 ? total : chunk.total, INT32_MAX));
    plan->totalUnknown = false;
}
