// Error boxes: the text from the string table, the caption from the title.
#include "ui/error_box.h"

#include <cstring>

#include "host/platform.h"

namespace {

constexpr int kTextCapacity = 256;  // at most 255 characters of the string

struct BoxTexts {
    char text[kTextCapacity];
    char caption[kTextCapacity + 1];
};

// The title may fill its field without a NUL; the caption takes its 256 bytes.
BoxTexts boxTexts(const ParamBlock* params, uint32_t stringId) {
    BoxTexts t{};
    platform::loadModuleString(stringId, t.text, kTextCapacity);
    const size_t n = strnlen(params->title, sizeof params->title);
    std::memcpy(t.caption, params->title, n);
    t.caption[n] = 0;
    return t;
}

}  // namespace

void showErrorBox(DialogPort& port, const ParamBlock* params, uint32_t stringId) {
    const BoxTexts t = boxTexts(params, stringId);
    port.messageBox(t.text, t.caption);
}

void showErrorBox(const ParamBlock* params, uint32_t stringId) {
    const BoxTexts t = boxTexts(params, stringId);
    platform::showMessageBox(t.text, t.caption, platform::MessageIcon::Stop);
}
