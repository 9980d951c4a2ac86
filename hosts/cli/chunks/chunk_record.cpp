/*
 * Writes a chunk's record as container tags and reads it back, and makes the two fingerprints
 * stored in it. chunkTags and readChunkRecord must agree on the tag names and on the number
 * formats, because the reader parses exactly what the writer printed. hashParameters and
 * identifySource share the SHA-256 helpers and return text, which the record carries without
 * interpreting it.
 */
#include "hosts/cli/chunks/chunk_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/hash.h>
}

namespace {

// The tag names; Matroska and NUT keep them as they are.
constexpr const char* kVersion = "TINCTOR_VERSION";
constexpr const char* kChunk = "TINCTOR_CHUNK";
constexpr const char* kFrames = "TINCTOR_FRAMES";
constexpr const char* kParameters = "TINCTOR_PARAMETERS";
constexpr const char* kSource = "TINCTOR_SOURCE";
constexpr const char* kSourceId = "TINCTOR_SOURCE_ID";
// Only the tag's presence is tested on reading, not its value.
constexpr const char* kUpright = "TINCTOR_UPRIGHT";  // present only on turned chunks

struct HashFree {
    // av_hash_freep wants the address of a pointer in order to clear it; here that is the
    // deleter's own copy.
    void operator()(AVHashContext* h) const { av_hash_freep(&h); }
};
using HashPtr = std::unique_ptr<AVHashContext, HashFree>;

// Returns a hash ready for updates, or null when it cannot be allocated, which callers have to
// test.
HashPtr newHash() {
    AVHashContext* hash = nullptr;
    if (av_hash_alloc(&hash, "SHA256") < 0) return nullptr;
    av_hash_init(hash);
    return HashPtr(hash);
}

// Finishes the hash, so nothing more may be added to it afterwards. The buffer holds two hex
// digits a byte and the final NUL.
std::string hexDigest(AVHashContext* hash) {
    char text[2 * AV_HASH_MAX_SIZE + 1] = "";
    av_hash_final_hex(hash, reinterpret_cast<uint8_t*>(text), sizeof text);
    return text;
}

// The returned text belongs to the dictionary and is null when the tag is absent.
const char* tag(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry != nullptr ? entry->value : nullptr;
}

// Reads up to `size` bytes at `offset`; false on a read error.
bool readAt(int fd, int64_t offset, std::vector<uint8_t>* bytes) {
    size_t done = 0;
    while (done < bytes->size()) {
        // pread may deliver less than asked for, so the loop goes on from `done` until the buffer
        // is full or the file ends.
        const ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done,
                                offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // Shrinks the buffer to what was really read, so that a file ending early adds no filler bytes
    // to a hash.
    bytes->resize(done);
    return true;
}

}  // namespace

// Chunk 2 of 3 with frames 3 to 5 of 10 is written as "2/3" and "3+3/10".
Tags chunkTags(const ChunkRecord& r) {
    char chunk[32], frames[96];
    std::snprintf(chunk, sizeof chunk, "%d/%d", r.index, r.count);
    std::snprintf(frames, sizeof frames, "%" PRId64 "+%" PRId64 "/%" PRId64, r.firstFrame, r.frames,
                  r.clipFrames);
    Tags tags = {{kVersion, r.version},       {kChunk, chunk},     {kFrames, frames},
                 {kParameters, r.parameters}, {kSource, r.source}, {kSourceId, r.sourceId}};
    if (r.upright) tags.emplace_back(kUpright, "1");
    return tags;
}

Status readChunkRecord(const AVDictionary* metadata, const std::string& name, ChunkRecord* r) {
    const char* version = tag(metadata, kVersion);
    const char* chunk = tag(metadata, kChunk);
    const char* frames = tag(metadata, kFrames);
    const char* parameters = tag(metadata, kParameters);
    const char* sourceId = tag(metadata, kSourceId);
    // The source tag is not required: without it the source reads as empty, the same as for the
    // test pattern.
    if (version == nullptr || chunk == nullptr || frames == nullptr || parameters == nullptr ||
        sourceId == nullptr) {
        return failure("'%s' is not a chunk of tinctor render --chunk (it carries no chunk record)",
                       name.c_str());
    }
    *r = ChunkRecord{};
    r->version = version;
    r->parameters = parameters;
    r->sourceId = sourceId;
    const char* source = tag(metadata, kSource);
    r->source = source != nullptr ? source : "";
    r->upright = tag(metadata, kUpright) != nullptr;
    char end = 0;
    // The trailing %c catches leftover text: "2/3x" converts three items instead of two and is
    // refused. The range must also fit the clip, so "8+3/10" fails because 8 + 3 is more than 10.
    if (std::sscanf(chunk, "%d/%d%c", &r->index, &r->count, &end) != 2 ||
        std::sscanf(frames, "%" SCNd64 "+%" SCNd64 "/%" SCNd64 "%c", &r->firstFrame, &r->frames,
                    &r->clipFrames, &end) != 3 ||
        r->count < 1 || r->index < 1 || r->index > r->count || r->firstFrame < 0 || r->frames < 1 ||
        r->clipFrames < r->firstFrame + r->frames) {
        return failure("'%s': its chunk record is damaged (chunk '%s', frames '%s')", name.c_str(),
                       chunk, frames);
    }
    return Status::success();
}

// Covers the block byte for byte as it lies in memory, so two renders match only if their whole
// blocks are equal. Returns an empty string when no hash can be allocated.
std::string hashParameters(const ParamBlock& params, int width, int height, int32_t total) {
    HashPtr hash = newHash();
    if (!hash) return "";
    av_hash_update(hash.get(), reinterpret_cast<const uint8_t*>(&params), sizeof params);
    const int32_t shape[3] = {width, height, total};
    av_hash_update(hash.get(), reinterpret_cast<const uint8_t*>(shape), sizeof shape);
    return hexDigest(hash.get());
}

Status identifySource(const std::string& path, std::string* id) {
    constexpr int64_t kEnds = 1 << 20;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure("cannot open '%s': %s", path.c_str(), std::strerror(errno));
    struct stat st {};
    HashPtr hash = newHash();
    bool read = fstat(fd, &st) == 0 && hash != nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(kEnds, st.st_size)));
    read = read && readAt(fd, 0, &bytes);
    if (read) av_hash_update(hash.get(), bytes.data(), bytes.size());
    // The second read takes only what the first left. A file of 1.5 MiB adds its last 0.5 MiB, one
    // of 5 MiB its last 1 MiB, and one of up to 1 MiB is hashed once.
    if (read && st.st_size > kEnds) {
        bytes.resize(static_cast<size_t>(std::min<int64_t>(kEnds, st.st_size - kEnds)));
        read = readAt(fd, st.st_size - static_cast<int64_t>(bytes.size()), &bytes);
        if (read) av_hash_update(hash.get(), bytes.data(), bytes.size());
    }
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    if (!read) return failure("cannot read '%s': %s", path.c_str(), std::strerror(error));
    *id = std::to_string(st.st_size) + " bytes, sha256 of its ends " + hexDigest(hash.get());
    return Status::success();
}
