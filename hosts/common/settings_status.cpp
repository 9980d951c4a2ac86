#include "hosts/common/settings_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "params/settings.h"

namespace {

// Why a file is not a settings file, from what it holds: the loader only says that it is not.
Status unreadableSettings(const std::string& path) {
    const char* name = path.c_str();
    struct stat st {};
    if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
        return failure("'%s' is a folder, not a settings file", name);
    }
    std::string head(4096, '\0');
    std::FILE* file = std::fopen(name, "rb");
    head.resize(file != nullptr ? std::fread(head.data(), 1, head.size(), file) : 0);
    if (file != nullptr) std::fclose(file);
    constexpr size_t kHeaderLength = sizeof kSettingsHeader - 1;
    if (head.empty()) return failure("'%s' is empty, not a settings file", name);
    if (head.compare(0, kHeaderLength, kSettingsHeader) != 0) {
        return failure("'%s' is not a settings file: its first line is not %s", name,
                       kSettingsHeader);
    }
    const char after = head.size() > kHeaderLength ? head[kHeaderLength] : '\0';
    if (after == '\n' ||
        (after == '\r' && head.size() > kHeaderLength + 1 && head[kHeaderLength + 1] == '\n')) {
        return failure(
            "'%s' has %s line ends; a settings file ends each line with a carriage return (CR) "
            "alone",
            name, after == '\n' ? "line feed (LF)" : "CR LF");
    }
    if (after != '\r') {
        return failure("'%s' is not a settings file: its first line is not %s", name,
                       kSettingsHeader);
    }
    return failure("'%s' is cut short: it ends before the end of its sliders and four formulas",
                   name);
}

}  // namespace

Status settingsFileStatus(int32_t outcome, const std::string& path) {
    switch (outcome) {
        case 0:
            return Status::success();
        case 1025:
            return failure("cannot open the settings file '%s': %s", path.c_str(),
                           std::strerror(errno));
        case 1026:
            return failure("cannot write the settings file '%s': %s", path.c_str(),
                           errno != 0 ? std::strerror(errno) : "the write was cut short");
        case 1027:
            return unreadableSettings(path);
        default:
            return failure("the settings file '%s' failed (%d)", path.c_str(), outcome);
    }
}
