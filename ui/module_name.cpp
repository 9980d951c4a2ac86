// The checks on a module name. The name becomes a path, "<module folder><name>.mtx", so
// nothing in it may reach outside the folder or name a device instead of a file.
#include "ui/module_name.h"

#include <cstring>

#include "host/platform.h"
#include "params/module_paths.h"
#include "resources/h/resource.h"

namespace {

constexpr int kPathCapacity = 256;
constexpr char kModuleExtension[] = "mtx";

constexpr const char* kDeviceNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool isPathCharacter(unsigned char c) {
    return c < 32 || c == 127 || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "con", "Con.txt" and "LPT1.mtx" all name the device.
bool isDeviceName(const char* name) {
    size_t stem = 0;
    while (name[stem] != 0 && name[stem] != '.') ++stem;
    for (const char* device : kDeviceNames) {
        if (std::strlen(device) != stem) continue;
        bool same = true;
        for (size_t i = 0; i < stem; ++i) same = same && upper(name[i]) == device[i];
        if (same) return true;
    }
    return false;
}

bool usableAsFileName(const char* name) {
    for (const char* p = name; *p != 0; ++p) {
        if (isPathCharacter(static_cast<unsigned char>(*p))) return false;
    }
    const size_t n = std::strlen(name);
    if (name[n - 1] == '.' || name[n - 1] == ' ') return false;  // also "." and ".."
    return true;
}

}  // namespace

uint32_t moduleNameProblem(const char* name) {
    if (name[0] == 0) return IDS_NAME_EMPTY;
    if (!usableAsFileName(name)) return IDS_NAME_NOT_A_FILE;
    if (isDeviceName(name)) return IDS_NAME_DEVICE;
    if (platform::moduleLoaded(name)) return IDS_RESERVED_NAME;
    char path[kPathCapacity];
    if (!moduleFolderPath(path, sizeof path, name, kModuleExtension)) return IDS_NAME_NOT_A_FILE;
    if (platform::fileExists(path)) return IDS_NAME_EXISTS;
    return 0;
}
