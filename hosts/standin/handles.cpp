// Movable memory handles of the stand-in: a master pointer and its block on the process heap.
// Blocks never move here, so locking only has to keep the interface.
#include <windows.h>

#include "host/host.h"

extern "C" {

HostHandle TINCTOR_CDECL MtNewHandle(int32_t size) {
    if (size < 0) return nullptr;
    HANDLE heap = GetProcessHeap();
    auto* master = static_cast<void**>(HeapAlloc(heap, 0, sizeof(void*)));
    if (master == nullptr) return nullptr;
    *master = HeapAlloc(heap, HEAP_ZERO_MEMORY, size > 0 ? static_cast<SIZE_T>(size) : 1);
    if (*master == nullptr) {
        HeapFree(heap, 0, master);
        return nullptr;
    }
    return master;
}

void TINCTOR_CDECL MtHLock(HostHandle) {}

void TINCTOR_CDECL MtHUnlock(HostHandle) {}

void TINCTOR_CDECL MtDisposeHandle(HostHandle handle) {
    if (handle == nullptr) return;
    HANDLE heap = GetProcessHeap();
    HeapFree(heap, 0, *handle);
    HeapFree(heap, 0, handle);
}

}  // extern "C"
