// The messages of a build, with the path in the success message's "%s".
#include "ui/build_report.h"

#include <cstdio>
#include <cstring>

#include "host/platform.h"
#include "resources/h/resource.h"

namespace {

constexpr int kMessageCapacity = 2048;

void showMessage(uint32_t id, const char* caption, platform::MessageIcon icon,
                 const char* path = nullptr) {
    char format[kMessageCapacity];
    platform::loadModuleString(id, format, sizeof format);
    char text[kMessageCapacity + kBuildPathCapacity];
    // The string's "%s" is the path; the text is not used as a format of its own.
    const char* mark = path != nullptr ? std::strstr(format, "%s") : nullptr;
    if (mark == nullptr) {
        std::snprintf(text, sizeof text, "%s", format);
    } else {
        std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(mark - format), format, path,
                      mark + 2);
    }
    platform::showMessageBox(text, caption, icon);
}

}  // namespace

bool reportBuild(const BuildOutcome& outcome, const ParamBlock& live) {
    // The title may fill its field without a NUL.
    char caption[kTextCapacity + 1];
    std::memcpy(caption, live.title, kTextCapacity);
    caption[kTextCapacity] = 0;
    for (int32_t i = 0; i < outcome.messageCount && i < 2; ++i) {
        const uint32_t id = outcome.messages[i];
        if (id == IDS_BUILD_DONE) {
            showMessage(id, caption, platform::MessageIcon::Information, outcome.target);
        } else {
            showMessage(id, caption, platform::MessageIcon::Stop);
        }
    }
    return outcome.built;
}
