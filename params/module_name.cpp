// The module-name checks shared by the build dialog and the command-line build.
#include "params/module_name.h"

#include <cstring>

#include "host/platform.h"
#include "resources/h/resource.h"

namespace {

// clang-format off
constexpr const char* kHostModules[] = {
    "montinfo.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "comdlg32.dll",
    "advapi32.dll", "shell32.dll",  "ntdll.dll",
};
// clang-format on

constexpr char kNotInFileNames[] = "/\\:*?\"<>|";

// clang-format off
constexpr const char* kDeviceNames[] = {
    "con",  "prn",  "aux",  "nul",  "conin$", "conout$",
    "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9",
    "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
};
// clang-format on

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

size_t probeLength(const char* name) {
    size_t n = 0;
    while (n < kModuleNameProbe && name[n] != 0) ++n;
    return n;
}

}  // namespace

bool isHostModuleName(const char* name) {
    const size_t length = probeLength(name);
    const bool hasExtension = std::memchr(name, '.', length) != nullptr;
    for (const char* module : kHostModules) {
        const size_t full = std::strlen(module);
        const size_t base = full - 4;  // without ".dll"
        if ((hasExtension && length == full && sameName(name, module, full)) ||
            (!hasExtension && length == base && sameName(name, module, base))) {
            return true;
        }
    }
    return false;
}

// Windows drops the blanks at the end of the part before the extension, so "nul .mtx" is NUL.
bool isDeviceName(const char* name) {
    size_t stem = 0;
    while (name[stem] != 0 && name[stem] != '.') ++stem;
    while (stem > 0 && name[stem - 1] == ' ') --stem;
    for (const char* device : kDeviceNames) {
        if (std::strlen(device) == stem && sameName(name, device, stem)) return true;
    }
    return false;
}

// A file name of Windows that stays in its folder: none of the characters that separate,
// name a drive or a stream, or are wildcards; no control character; not "." or ".."; no dot or
// blank at the end, which Windows drops; and no device name, which opens the device instead.
ModuleNameCheck checkModuleName(const char* name, bool loadedInHost, const char* targetPath) {
    bool fileName = true;
    for (const char* p = name; *p != 0 && fileName; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        fileName = c >= 32 && c != 127 && std::strchr(kNotInFileNames, c) == nullptr;
    }
    const size_t n = std::strlen(name);
    if (n > 0 && (name[n - 1] == '.' || name[n - 1] == ' ')) fileName = false;  // also . and ..
    if (!fileName || isDeviceName(name)) return ModuleNameCheck::NotAFileName;
    if (loadedInHost) return ModuleNameCheck::Reserved;
    if (targetPath != nullptr && platform::fileExists(targetPath)) return ModuleNameCheck::Exists;
    return ModuleNameCheck::Usable;
}

uint32_t moduleNameMessage(ModuleNameCheck check) {
    switch (check) {
        case ModuleNameCheck::Usable:
            return 0;
        case ModuleNameCheck::Exists:
            return IDS_NAME_EXISTS;
        case ModuleNameCheck::NotAFileName:
        case ModuleNameCheck::Reserved:
            return IDS_RESERVED_NAME;
    }
    return IDS_RESERVED_NAME;
}
