// Platform services of the Windows module: resources and strings through the module and resource
// services of its own instance, files through the file services, message boxes owned by the
// host's main window, and the abort test as a look into the thread's message queue.
#include "host/platform.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/win32/module_handles.h"
#include "platform/win32/montinfo.h"

namespace platform {

namespace {

HMODULE module() {
    return moduleInstance;
}

LPCSTR resourceWord(ResName name) {
    return name.text != nullptr ? name.text : MAKEINTRESOURCEA(name.id);
}

HANDLE asHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

FileHandle fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

FileHandle openFile(const char* path, DWORD access, DWORD creation) {
    return fromHandle(CreateFileA(path, access, FILE_SHARE_READ, nullptr, creation,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool findModuleResource(ResName type, ResName name, const uint8_t** data, uint32_t* size) {
    HRSRC found = FindResourceA(module(), resourceWord(name), resourceWord(type));
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module(), found);
    if (loaded == nullptr) return false;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return false;
    // Resource data is part of the mapped image: it stays valid while the module is loaded.
    *data = static_cast<const uint8_t*>(bytes);
    *size = SizeofResource(module(), found);
    return true;
}

int loadModuleString(uint32_t id, char* buf, int cap) {
    if (cap <= 0) return 0;
    buf[0] = 0;
    if (id > 0xFFFF) return 0;
    const int n = LoadStringA(module(), id, buf, cap);
    if (n <= 0) {
        buf[0] = 0;
        return 0;
    }
    return n;
}

bool moduleFilePath(char* buf, size_t cap) {
    if (cap == 0 || cap > 0x7FFFFFFF) return false;
    const DWORD n = GetModuleFileNameA(module(), buf, static_cast<DWORD>(cap));
    // A path that does not fit comes back cut to cap - 1 characters.
    return n > 0 && n < cap;
}

// The two looks for a waiting WM_KEYDOWN and WM_LBUTTONDOWN decide. Under Wine each is a round
// trip to the window system's server or more, some 10 microseconds a look, longer than the pixels
// of a fast row; so after the first test of a frame the queue's status is asked first, in one
// round trip, and the looks are made only when a key or button message waits, a posted message
// (input can be posted), or a message sent by another thread (which a look delivers, as it always
// did). The first test looks in any case: looks that the host made before the frame clear the
// status of posted messages while the messages stay.
bool inputWaiting(bool firstOfFrame) {
    constexpr UINT kMayHoldInput =
        QS_KEY | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_SENDMESSAGE;
    if (!firstOfFrame && HIWORD(GetQueueStatus(kMayHoldInput)) == 0) return false;
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) ||
           PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE);
}

FileHandle fileCreate(const char* path) {
    return openFile(path, GENERIC_WRITE, CREATE_ALWAYS);
}

FileHandle fileOpenRead(const char* path) {
    return openFile(path, GENERIC_READ, OPEN_EXISTING);
}

FileHandle fileOpenReadWrite(const char* path) {
    return openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

int32_t fileRead(FileHandle file, void* buffer, int32_t count) {
    if (file == kNoFile || count < 0) return -1;
    DWORD done = 0;
    if (!ReadFile(asHandle(file), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

int32_t fileWrite(FileHandle file, const void* buffer, int32_t count) {
    if (file == kNoFile || count < 0) return -1;
    DWORD done = 0;
    if (!WriteFile(asHandle(file), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

void fileClose(FileHandle file) {
    if (file != kNoFile) CloseHandle(asHandle(file));
}

bool fileDelete(const char* path) {
    return DeleteFileA(path) != 0;
}

bool fileReplace(const char* from, const char* to) {
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool fileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool moduleLoaded(const char* name) {
    return GetModuleHandleA(name) != nullptr;
}

bool fileMapReadWrite(FileHandle file, FileView* view) {
    *view = {};
    LARGE_INTEGER size{};
    if (file == kNoFile || !GetFileSizeEx(asHandle(file), &size) || size.QuadPart <= 0 ||
        static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
        return false;
    }
    HANDLE mapping = CreateFileMappingA(asHandle(file), nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping == nullptr) return false;
    void* data = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (data == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    view->data = static_cast<uint8_t*>(data);
    view->size = static_cast<size_t>(size.QuadPart);
    view->mapping = reinterpret_cast<intptr_t>(mapping);
    return true;
}

void fileUnmap(FileView* view) {
    if (view->data != nullptr) UnmapViewOfFile(view->data);
    if (view->mapping != 0) CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    *view = {};
}

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    const UINT style = MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : MB_ICONINFORMATION);
    MessageBoxA(GetLastActivePopup(HostGetMainWindow()), text, caption, style);
}

char pathSeparator() {
    return '\\';
}

void* codeMemoryMap(size_t size) {
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

bool codeMemorySeal(void* memory, size_t size) {
    DWORD previous = 0;
    if (VirtualProtect(memory, size, PAGE_EXECUTE_READ, &previous) == 0) return false;
    return FlushInstructionCache(GetCurrentProcess(), memory, size) != 0;
}

void codeMemoryUnmap(void* memory, size_t) {
    VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace platform
