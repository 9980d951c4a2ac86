// The filter list of the file dialogs and paths next to the running module.
#include "params/module_paths.h"

#include <cstring>

#include "host/platform.h"

namespace {

// Long enough for every string of the table and every module path a file system hands out;
// what fills one of them completely may have been cut and is not used.
constexpr int kStringProbe = 1024;
constexpr size_t kPathProbe = 1024;

// Appends text at *length while it fits with a NUL behind it.
bool append(char* buffer, size_t capacity, size_t* length, const char* text, size_t n) {
    if (n >= capacity - *length) return false;
    std::memcpy(buffer + *length, text, n);
    *length += n;
    buffer[*length] = 0;
    return true;
}

}  // namespace

bool loadFilterString(char* buffer, uint32_t id, int capacity) {
    if (buffer == nullptr || capacity <= 0) return false;
    buffer[0] = 0;
    char text[kStringProbe];
    const int length = platform::loadModuleString(id, text, kStringProbe);
    if (length <= 0 || length >= kStringProbe - 1 || length >= capacity) return false;
    const char separator = text[length - 1];
    for (int i = 0; i < length; ++i) buffer[i] = text[i] == separator ? '\0' : text[i];
    buffer[length] = 0;  // behind the separator's NUL: the list ends with two
    return true;
}

bool moduleFolderPath(char* buffer, size_t capacity, const char* baseName, const char* extension) {
    if (buffer == nullptr || capacity == 0) return false;
    buffer[0] = 0;
    char path[kPathProbe];
    if (!platform::moduleFilePath(path, sizeof path)) return false;
    // Windows also takes '/' between folders; on POSIX it is the separator itself.
    const char* end = nullptr;
    for (const char* p = path; *p != 0; ++p) {
        if (*p == platform::pathSeparator() || *p == '/') end = p + 1;
    }
    if (end == nullptr) return false;  // not a full path: no folder to be had
    size_t length = 0;
    bool fits = append(buffer, capacity, &length, path, static_cast<size_t>(end - path));
    if (fits && baseName != nullptr) {
        fits = append(buffer, capacity, &length, baseName, std::strlen(baseName));
        if (fits && extension != nullptr) {
            fits = append(buffer, capacity, &length, ".", 1) &&
                   append(buffer, capacity, &length, extension, std::strlen(extension));
        }
    }
    if (!fits) buffer[0] = 0;
    return fits;
}
