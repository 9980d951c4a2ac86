// Build through the platform's file services: create the target, copy the module into it, map
// it and patch it in place, and report with the module's own messages.
#include "params/builder.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/platform.h"
#include "params/builder_patch.h"
#include "params/module_paths.h"
#include "resources/h/resource.h"

namespace {

constexpr uint32_t kCannotOpen = IDS_OPEN_ERROR;
constexpr uint32_t kCannotWrite = IDS_WRITE_ERROR;
constexpr uint32_t kBuilt = IDS_BUILD_DONE;
constexpr size_t kPathCapacity = 1024;
constexpr int kMessageCapacity = 2048;

// A text field of the block as a NUL-terminated string even when its field holds no NUL.
struct FieldText {
    char text[kTextCapacity + 1];
    explicit FieldText(const char (&field)[kTextCapacity]) {
        std::memcpy(text, field, kTextCapacity);
        text[kTextCapacity] = 0;
    }
};

void showMessage(uint32_t id, const char* caption, platform::MessageIcon icon,
                 const char* path = nullptr) {
    char format[kMessageCapacity];
    platform::loadModuleString(id, format, sizeof format);
    char text[kMessageCapacity + kPathCapacity];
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

void showError(uint32_t id, const char* caption) {
    showMessage(id, caption, platform::MessageIcon::Stop);
}

// The whole of one open file into another. False when a read fails or a write falls short.
bool copyFile(platform::FileHandle from, platform::FileHandle to) {
    uint8_t chunk[16384];
    for (;;) {
        const int32_t n = platform::fileRead(from, chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return true;
        if (platform::fileWrite(to, chunk, n) != n) return false;
    }
}

// The patch step on the mapped target; its clean-up unmaps the view.
PatchStatus patchMapped(platform::FileView* view, const ParamBlock& live, const char* caption) {
    HostHandle scratch = MtNewHandle(kParamBlockSize);
    if (scratch != nullptr) MtHLock(scratch);
    const PatchOutcome outcome = patchCustomFilter(std::span<uint8_t>(view->data, view->size), live,
                                                   hostBlock<ParamBlock>(scratch));
    if (scratch != nullptr) {
        MtHUnlock(scratch);
        MtDisposeHandle(scratch);
    }
    platform::fileUnmap(view);
    // The image check has a message of its own, before that of the unfinished step.
    if (outcome.status == PatchStatus::NotPe) showError(kCannotOpen, caption);
    return outcome.status;
}

}  // namespace

bool buildCustomFilter(const ParamBlock& live) {
    const FieldText title(live.title);
    const FieldText name(live.moduleName);
    char target[kPathCapacity];
    char source[kPathCapacity];
    if (!moduleFolderPath(target, sizeof target, name.text, "mtx") ||
        !platform::moduleFilePath(source, sizeof source) || std::strcmp(target, source) == 0) {
        // Creating the target would empty the running module itself.
        showError(kCannotOpen, title.text);
        return false;
    }

    platform::FileHandle out = platform::fileCreate(target);
    if (out == platform::kNoFile) {
        showError(kCannotOpen, title.text);
        return false;
    }
    platform::FileHandle in = platform::fileOpenRead(source);
    if (in == platform::kNoFile) {
        showError(kCannotOpen, title.text);
        platform::fileClose(out);
        platform::fileDelete(target);
        return false;
    }
    const bool copied = copyFile(in, out);
    platform::fileClose(in);
    platform::fileClose(out);
    if (!copied) {
        // A copy cut short is an image the patch step cannot trust.
        showError(kCannotWrite, title.text);
        platform::fileDelete(target);
        return false;
    }

    platform::FileHandle file = platform::fileOpenReadWrite(target);
    if (file == platform::kNoFile) {
        showError(kCannotOpen, title.text);
        platform::fileDelete(target);
        return false;
    }
    platform::FileView view;
    if (!platform::fileMapReadWrite(file, &view)) {
        showError(kCannotOpen, title.text);
        platform::fileClose(file);
        platform::fileDelete(target);
        return false;
    }
    const PatchStatus status = patchMapped(&view, live, title.text);
    platform::fileClose(file);
    if (status != PatchStatus::Finished) {
        showError(kCannotWrite, title.text);
        platform::fileDelete(target);
        return false;
    }
    showMessage(kBuilt, title.text, platform::MessageIcon::Information, target);
    return true;
}
