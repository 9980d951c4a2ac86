/*
 * Turns the numeric outcome of loading or saving a settings file into a Status. Outcome 1027 leads
 * to unreadableSettings, which opens the file again and tests its first bytes in turn, from
 * emptiness through the header to the line end, so each message can rely on the earlier tests
 * having passed.
 */
#include "hosts/common/settings_status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/common/input_file.h"
#include "params/settings.h"

namespace {

// Why a file is not a settings file, from what it holds: the loader only says that it is not.
Status unreadableSettings(const std::string& path) {
    const char* name = path.c_str();
    // The start of the file is enough: the tests look no further than two bytes past the header.
    std::string head(4096, '\0');
    const char* kind = nullptr;
    const int fd = openInputFile(path, &kind);
    if (kind != nullptr) return failure("'%s' is %s, not a settings file", name, kind);
    const ssize_t n = fd >= 0 ? read(fd, head.data(), head.size()) : 0;
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (fd >= 0) close(fd);
    // The array's terminating zero is not part of the header text.
    constexpr size_t kHeaderLength = sizeof kSettingsHeader - 1;
    if (head.empty()) return failure("'%s' is empty, not a settings file", name);
    if (head.compare(0, kHeaderLength, kSettingsHeader) != 0) {
        return failure("'%s' is not a settings file: its first line is not %s", name,
                       kSettingsHeader);
    }
    const char after = head.size() > kHeaderLength ? head[kHeaderLength] : '\0';
    // A CR alone must not be taken for CR LF, so the byte after it is looked at too, if the head
    // reaches that far.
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
    // What is left is a file whose header and CR are right but which the loader still refused.
    return failure("'%s' is cut short: it ends before the end of its sliders and four formulas",
                   name);
}

}  // namespace

// The open and write messages read errno here rather than getting it as an argument, so call this
// before anything else can change it.
Status settingsFileStatus(int32_t outcome, const std::string& path) {
    switch (outcome) {
        case 0:
            return Status::success();
        case 1025: {
            // The loader opens only regular files, without waiting on a FIFO.
            Status kind = checkInputKind(path, "a settings file");
            if (!kind.ok) return kind;
            return failure("cannot open the settings file '%s': %s", path.c_str(),
                           std::strerror(errno));
        }
        case 1026:
            return failure("cannot write the settings file '%s': %s", path.c_str(),
                           errno != 0 ? std::strerror(errno) : "the write was cut short");
        case 1027:
            return unreadableSettings(path);
        case 1039:  // refused whole: a formula cut to fit would run as another formula
            return failure(
                "'%s' holds a formula of more than 1023 characters, which no formula can hold",
                path.c_str());
        default:
            return failure("the settings file '%s' failed (%d)", path.c_str(), outcome);
    }
}
