// Platform services of the native build: resources from the module's own list, files through
// POSIX, the module path from the dynamic loader, and hookable input and message boxes.
#include "host/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/native/native_hooks.h"

namespace {

const ModuleResource* gResources = nullptr;  // nullptr: the built-in list
size_t gResourceCount = 0;
native::InputWaitingHook gInputHook = nullptr;
native::MessageHook gMessageHook = nullptr;
const char* gModulePath = nullptr;

std::span<const ModuleResource> resources() {
    if (gResources != nullptr) return {gResources, gResourceCount};
    return moduleDataResources();
}

}  // namespace

namespace native {
void setResourceList(const ModuleResource* list, size_t count) {
    gResources = list;
    gResourceCount = count;
}
void resetResourceList() {
    setResourceList(nullptr, 0);
}
void setInputWaitingHook(InputWaitingHook hook) {
    gInputHook = hook;
}
void setMessageHook(MessageHook hook) {
    gMessageHook = hook;
}
void setModulePathOverride(const char* path) {
    gModulePath = path;
}
}  // namespace native

namespace platform {

bool findModuleResource(ResName type, ResName name, const uint8_t** data, uint32_t* size) {
    for (const ModuleResource& r : resources()) {
        if (sameResName(r.type, type) && sameResName(r.name, name)) {
            *data = r.data;
            *size = r.size;
            return true;
        }
    }
    return false;
}

int loadModuleString(uint32_t id, char* buf, int cap) {
    if (cap <= 0) return 0;
    buf[0] = 0;
    for (const ModuleString& s : moduleStrings()) {
        if (s.id == id) {
            std::snprintf(buf, static_cast<size_t>(cap), "%s", s.text);
            return static_cast<int>(std::strlen(buf));
        }
    }
    return 0;
}

bool moduleFilePath(char* buf, size_t cap) {
    const char* path = gModulePath;
    Dl_info info{};
    if (path == nullptr) {
        static const int anchor = 0;  // any address inside this module
        if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return false;
        path = info.dli_fname;
    }
    char resolved[4096];
    if (realpath(path, resolved) != nullptr) path = resolved;
    const size_t n = std::strlen(path);
    if (n + 1 > cap) return false;
    std::memcpy(buf, path, n + 1);
    return true;
}

bool inputWaiting(bool) {
    return gInputHook != nullptr && gInputHook();
}

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    if (gMessageHook != nullptr) {
        gMessageHook(text, caption, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

FileHandle fileCreate(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? kNoFile : fd;
}

// Only regular files are read: the open does not wait (a FIFO that nothing writes to would hold
// it for ever), and a FIFO, a device, a socket or a folder is refused with EINVAL.
FileHandle fileOpenRead(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kNoFile;
    struct stat st {};
    const bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        const int error = looked ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return kNoFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FileHandle fileOpenReadWrite(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    return fd < 0 ? kNoFile : fd;
}

int32_t fileRead(FileHandle file, void* buffer, int32_t count) {
    if (file == kNoFile || count < 0) return -1;
    ssize_t n;
    do {
        n = ::read(static_cast<int>(file), buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int32_t>(n);
}

// Writes on after a short write, so that fewer bytes than asked for always come with the
// system's reason in errno (a full disk, a file-size limit).
int32_t fileWrite(FileHandle file, const void* buffer, int32_t count) {
    if (file == kNoFile || count < 0) return -1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t written = 0;
    while (written < count) {
        const ssize_t n =
            ::write(static_cast<int>(file), bytes + written, static_cast<size_t>(count - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return written > 0 ? written : -1;
        if (n == 0) break;
        written += static_cast<int32_t>(n);
    }
    return written;
}

void fileClose(FileHandle file) {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

// Only files are ever deleted: a failed write to a device or a pipe (a user may name /dev/full as
// the target) must not remove the device node itself. A link is removed, not what it points to.
bool fileDelete(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    return ::unlink(path) == 0;
}

// A read-only file is not replaced (a write in place is refused as well), and the replacement
// keeps the permissions of the file it replaces, not its set-user-ID and set-group-ID bits.
bool fileReplace(const char* from, const char* to) {
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, to, W_OK, AT_EACCESS) != 0) return false;
        ::chmod(from, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    }
    return ::rename(from, to) == 0;
}

bool fileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

// A shared object counts under its file name ("libm.so.6") and, for a name without a dot, under
// the name that the default extension completes ("libm" for "libm.so" and "libm.so.6").
bool moduleLoaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const char* slash = std::strrchr(path, '/');
            const char* file = slash != nullptr ? slash + 1 : path;
            const size_t n = std::strlen(s->name);
            if (std::strcmp(file, s->name) == 0) {
                s->found = true;
            } else if (std::strchr(s->name, '.') == nullptr &&
                       std::strncmp(file, s->name, n) == 0 &&
                       std::strncmp(file + n, ".so", 3) == 0 &&
                       (file[n + 3] == 0 || file[n + 3] == '.')) {
                s->found = true;
            }
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

bool fileMapReadWrite(FileHandle file, FileView* view) {
    *view = {};
    struct stat st {};
    if (file == kNoFile || ::fstat(static_cast<int>(file), &st) != 0 || st.st_size <= 0) {
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* data =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(file), 0);
    if (data == MAP_FAILED) return false;
    view->data = static_cast<uint8_t*>(data);
    view->size = size;
    return true;
}

void fileUnmap(FileView* view) {
    if (view->data != nullptr) ::munmap(view->data, view->size);
    *view = {};
}

char pathSeparator() {
    return '/';
}

void* codeMemoryMap(size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

bool codeMemorySeal(void* memory, size_t size) {
    return mprotect(memory, size, PROT_READ | PROT_EXEC) == 0;
}

void codeMemoryUnmap(void* memory, size_t size) {
    munmap(memory, size);
}

}  // namespace platform
