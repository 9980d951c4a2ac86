// Movable memory handles for the native build: a master pointer on the heap that points to the
// block. Blocks never move here, so locking only keeps the interface and a count for tests.
#include <cstdlib>
#include <new>

#include "host/host.h"
#include "platform/native/native_hooks.h"

namespace {
int gFailingAllocations = 0;
int gOutstandingLocks = 0;
}  // namespace

void native::failNextAllocations(int count) {
    gFailingAllocations = count;
}

int native::outstandingLocks() {
    return gOutstandingLocks;
}

extern "C" {

HostHandle MtNewHandle(int32_t size) {
    if (gFailingAllocations > 0) {
        --gFailingAllocations;
        return nullptr;
    }
    if (size < 0) return nullptr;
    auto** master = static_cast<void**>(std::malloc(sizeof(void*)));
    if (master == nullptr) return nullptr;
    *master = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
    if (*master == nullptr) {
        std::free(master);
        return nullptr;
    }
    return master;
}

void MtHLock(HostHandle) {
    ++gOutstandingLocks;
}

void MtHUnlock(HostHandle) {
    --gOutstandingLocks;
}

void MtDisposeHandle(HostHandle handle) {
    if (handle == nullptr) return;
    std::free(*handle);
    std::free(handle);
}

}  // extern "C"
