// The cache of translated code: keyed by the programs' content and the folded values, holding
// sealed read-execute mappings, bounded in entries and bytes, shared by all threads. Its
// mappings are released when the module unloads (or when the last render using one ends).
#include "ops/native/native_code.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/platform.h"
#include "ops/native/vector_code.h"
#include "ops/native/vector_translate.h"
#include "ops/native/x86_translator.h"

struct NativeCodeBlock {
    void* memory = nullptr;
    size_t size = 0;

    NativeCodeBlock(void* m, size_t n) : memory(m), size(n) {}
    ~NativeCodeBlock() { platform::codeMemoryUnmap(memory, size); }
    NativeCodeBlock(const NativeCodeBlock&) = delete;
    NativeCodeBlock& operator=(const NativeCodeBlock&) = delete;
};

namespace {

constexpr size_t kMaxEntries = 64;
constexpr size_t kMaxCodeBytes = size_t{32} << 20;
// Room for a translation: no instruction's code comes near 160 bytes (the largest is a call
// with ten arguments), the values hoisted out of the pixel loop are written a second time at
// most, and the frame and the row walk need far less than the fixed part. Code that would not
// fit is not made: the frame is then interpreted.
size_t translationCapacity(int instructions) {
    return 4096 + 2 * 160 * static_cast<size_t>(instructions);
}
constexpr size_t kPageSize = 4096;

struct Entry {
    std::shared_ptr<const NativeCodeBlock> code;  // null: translation failed, interpret
    uint64_t lastUse;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    size_t codeBytes = 0;
    uint64_t clock = 0;
    uint64_t translations = 0;
};

// A function-local static: constructed on first use, destroyed when the module unloads.
Cache& cache() {
    static Cache c;
    return c;
}

void appendBytes(std::string& key, const void* bytes, size_t n) {
    key.append(static_cast<const char*>(bytes), n);
}

void appendProgram(std::string& key, const DecodedProgram& p) {
    appendBytes(key, &p.count, sizeof p.count);
    appendBytes(key, p.op, static_cast<size_t>(p.count));
    appendBytes(key, p.operand, sizeof(int32_t) * static_cast<size_t>(p.count));
}

size_t codeSize(const Entry& e) {
    return e.code ? e.code->size : 0;
}

// Copies translated bytes into a fresh mapping and seals it read-execute.
std::shared_ptr<const NativeCodeBlock> seal(const uint8_t* bytes, size_t n) {
    const size_t size = (n + kPageSize - 1) / kPageSize * kPageSize;
    void* memory = platform::codeMemoryMap(size);
    if (memory == nullptr) return nullptr;
    std::memcpy(memory, bytes, n);
    if (!platform::codeMemorySeal(memory, size)) {
        platform::codeMemoryUnmap(memory, size);
        return nullptr;
    }
    return std::make_shared<const NativeCodeBlock>(memory, size);
}

void evictFor(Cache& c, size_t incoming) {
    while (!c.entries.empty() &&
           (c.entries.size() >= kMaxEntries || c.codeBytes + incoming > kMaxCodeBytes)) {
        auto oldest = c.entries.begin();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        c.codeBytes -= codeSize(oldest->second);
        c.entries.erase(oldest);  // code still running elsewhere keeps its own reference
    }
}

template <typename Translate>
std::shared_ptr<const NativeCodeBlock> lookup(const std::string& key, size_t capacity,
                                              Translate translate) {
    Cache& c = cache();
    const std::lock_guard<std::mutex> lock(c.mutex);
    ++c.clock;
    const auto found = c.entries.find(key);
    if (found != c.entries.end()) {
        found->second.lastUse = c.clock;
        return found->second.code;
    }
    // Aligned as the mapping will be, so that alignment inside the code survives the copy.
    constexpr size_t kAlignment = 64;
    std::vector<uint8_t> buffer(capacity + kAlignment);
    uint8_t* start =
        buffer.data() + (kAlignment - reinterpret_cast<uintptr_t>(buffer.data()) % kAlignment);
    const size_t n = translate(start, capacity);
    ++c.translations;
    Entry entry{n > 0 ? seal(start, n) : nullptr, c.clock};
    evictFor(c, codeSize(entry));
    c.codeBytes += codeSize(entry);
    c.entries.emplace(key, entry);
    return entry.code;
}

}  // namespace

bool nativeCodeEnabled() {
    const char* interpret = std::getenv("TINCTOR_INTERPRET");
    if (interpret != nullptr && std::strcmp(interpret, "1") == 0) return false;
    return translatorSupported();
}

NativeRow nativeRowFor(const DecodedProgram (&programs)[4], bool single, const FilterState& state) {
    FoldedValues folded = foldedValuesOf(state);
    folded.channel = 0;  // each program's channel is fixed by its place
    std::string key = single ? "row1" : "row4";
    appendBytes(key, &folded, sizeof folded);
    for (int c = single ? 3 : 0; c < 4; ++c) appendProgram(key, programs[c]);
    int instructions = 0;
    for (int c = single ? 3 : 0; c < 4; ++c) instructions += programs[c].count;
    NativeRow row;
    row.code =
        lookup(key, translationCapacity(instructions), [&](uint8_t* buffer, size_t capacity) {
            return translateRow(programs, single, folded, buffer, capacity);
        });
    if (row.code) row.run = reinterpret_cast<NativeRowFunction>(row.code->memory);
    return row;
}

NativeProgram nativeProgramFor(const DecodedProgram& program, const FilterState& state) {
    const FoldedValues folded = foldedValuesOf(state);
    std::string key = "program";
    appendBytes(key, &folded, sizeof folded);
    appendProgram(key, program);
    NativeProgram result;
    result.code =
        lookup(key, translationCapacity(program.count), [&](uint8_t* buffer, size_t capacity) {
            return translateProgram(program, folded, buffer, capacity);
        });
    if (result.code) result.run = reinterpret_cast<NativeProgramFunction>(result.code->memory);
    return result;
}

VectorRow vectorRowFor(const DecodedProgram (&programs)[4], bool single, const FilterState& state) {
    VectorRow row;
    const int lanes = vectorLanes();
    if (lanes == 0) return row;
    FoldedValues folded = foldedValuesOf(state);
    folded.channel = 0;
    std::string key = lanes == 4 ? "vector4" : vectorGathersLaneByLane() ? "vector8l" : "vector8";
    key += single ? "/1" : "/4";
    appendBytes(key, &folded, sizeof folded);
    int instructions = 0;
    for (int c = single ? 3 : 0; c < 4; ++c) {
        appendProgram(key, programs[c]);
        instructions += programs[c].count;
        for (int pc = 0; pc < programs[c].count; ++pc) {
            const Op op = static_cast<Op>(programs[c].op[pc]);
            row.drawsPerPixel += op == Op::FnRnd ? 1 : 0;
            row.gathersByOffset = row.gathersByOffset || op == Op::FnSrc0 || op == Op::FnSrc1 ||
                                  op == Op::FnRad0 || op == Op::FnRad1;
        }
    }
    row.code =
        lookup(key, vectorTranslationCapacity(instructions), [&](uint8_t* buffer, size_t capacity) {
            return translateVectorRow(programs, single, folded, lanes, buffer, capacity);
        });
    if (row.code) {
        row.run = reinterpret_cast<VectorRowFunction>(row.code->memory);
        row.lanes = lanes;
    }
    return row;
}

NativeCacheStats nativeCacheStats() {
    Cache& c = cache();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return {c.entries.size(), c.codeBytes, c.translations};
}

void nativeCacheClear() {
    Cache& c = cache();
    const std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.clear();
    c.codeBytes = 0;
}
