// The host interface as the module sees it: movable memory handles, the video record passed to
// xFilter, its pixel maps and the frame callback. On Windows the handle services come from the
// host's support library; on the native build from our own small implementation.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define TINCTOR_CDECL __cdecl
#else
#define TINCTOR_CDECL
#endif

// Selectors of xFilter.
constexpr int16_t kSelectorExecute = 0;  // filter the record's frame
constexpr int16_t kSelectorSetup = 1;    // configure the filter, usually through a dialog
// No path of the module: like every selector the module does not handle, it answers
// kResultUnknownSelector, and like every first call it creates the filter state with the
// embedded parameters on the way. Hosts call it to have the state before setup runs, so that
// they can put settings into it.
constexpr int16_t kSelectorCreateState = 2;

// Results of xFilter.
constexpr int16_t kResultOk = 0;
constexpr int16_t kResultNotConfirmed = 1;  // setup's dialog ended other than with OK
constexpr int16_t kResultUnknownSelector = -1;
constexpr int16_t kResultOutOfMemory = -108;  // no filter state; the next call tries again

// A movable block: the handle is the address of a master pointer to the block.
using HostHandle = void**;

struct HostRect {
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
};

// Pixels are 4 bytes: B, G, R, A. Bytes 20..27 belong to the host and are not read.
struct HostPixMap {
    HostRect bounds;
    int32_t rowBytes;
    int32_t hostReserved[2];
    uint8_t* pixels;
};

extern "C" {
// Fills the source map with the given frame; the result is ignored.
using HostFrameCallback = int32_t(TINCTOR_CDECL*)(int32_t frame, HostHandle source, HostPixMap* map,
                                                  int32_t privateData);
}

// Byte-packed as the host lays it out; on 64-bit builds the addresses widen.
#pragma pack(push, 1)
struct HostVideoRecord {
    HostHandle specsHandle;  // the FilterState, 0 until the module stores one
    HostHandle source;       // HostPixMap
    HostHandle destination;  // HostPixMap
    int32_t part;            // frame to render, from 0
    int32_t total;           // frame count
    uint8_t hostByte;        // not read
    int32_t privateData;
    HostFrameCallback frameCallback;
};
#pragma pack(pop)

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(HostPixMap, rowBytes) == 16);
static_assert(offsetof(HostPixMap, pixels) == 28);
static_assert(offsetof(HostVideoRecord, source) == 4);
static_assert(offsetof(HostVideoRecord, destination) == 8);
static_assert(offsetof(HostVideoRecord, part) == 12);
static_assert(offsetof(HostVideoRecord, total) == 16);
static_assert(offsetof(HostVideoRecord, hostByte) == 20);
static_assert(offsetof(HostVideoRecord, privateData) == 21);
static_assert(offsetof(HostVideoRecord, frameCallback) == 25);
static_assert(sizeof(HostVideoRecord) == 29);
#endif

// Handle services. Locked blocks stay put; the module never resizes a block.
extern "C" {
HostHandle TINCTOR_CDECL MtNewHandle(int32_t size);  // nullptr on failure
void TINCTOR_CDECL MtHLock(HostHandle handle);
void TINCTOR_CDECL MtHUnlock(HostHandle handle);
void TINCTOR_CDECL MtDisposeHandle(HostHandle handle);
}

// Keeps a handle locked while it lives: locked when made, unlocked when it goes out of scope.
class HostLock {
  public:
    explicit HostLock(HostHandle handle) : handle_(handle) { MtHLock(handle_); }
    ~HostLock() { MtHUnlock(handle_); }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

  private:
    HostHandle handle_;
};

// The block behind a handle (the master pointer), or nullptr for a null handle.
template <typename T>
inline T* hostBlock(HostHandle handle) {
    return handle ? static_cast<T*>(*handle) : nullptr;
}

// A new pixel map of width x height pixels at `pixels`, rows packed (4 * width bytes apart),
// bounds from (0, 0). nullptr when no handle could be had.
inline HostHandle newHostPixMap(int32_t width, int32_t height, uint8_t* pixels) {
    HostHandle handle = MtNewHandle(sizeof(HostPixMap));
    if (handle == nullptr) return nullptr;
    auto* map = hostBlock<HostPixMap>(handle);
    map->bounds = {0, 0, width, height};
    map->rowBytes = width * 4;
    map->pixels = pixels;
    return handle;
}
