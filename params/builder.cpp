// Build through the platform's file services: create the target, copy the module into it, map
// it and patch it in place; the outcome names the module's own messages.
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

// A text field of the block as a NUL-terminated string even when its field holds no NUL.
struct FieldText {
    char text[kTextCapacity + 1];
    explicit FieldText(const char (&field)[kTextCapacity]) {
        std::memcpy(text, field, kTextCapacity);
        text[kTextCapacity] = 0;
    }
};

BuildOutcome failed(uint32_t message) {
    BuildOutcome outcome{};
    outcome.messageCount = 1;
    outcome.messages[0] = message;
    return outcome;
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
PatchStatus patchMapped(platform::FileView* view, const ParamBlock& live) {
    HostHandle scratch = MtNewHandle(kParamBlockSize);
    if (scratch != nullptr) MtHLock(scratch);
    const PatchOutcome outcome = patchCustomFilter(std::span<uint8_t>(view->data, view->size), live,
                                                   hostBlock<ParamBlock>(scratch));
    if (scratch != nullptr) {
        MtHUnlock(scratch);
        MtDisposeHandle(scratch);
    }
    platform::fileUnmap(view);
    return outcome.status;
}

// Steps 2 to 8 of a build: the source copied into a target made for it, mapped and patched.
BuildOutcome writeCustomFilter(const ParamBlock& live, const char* source, const char* target) {
    platform::FileHandle out = platform::fileCreate(target);
    if (out == platform::kNoFile) return failed(kCannotOpen);
    platform::FileHandle in = platform::fileOpenRead(source);
    if (in == platform::kNoFile) {
        platform::fileClose(out);
        platform::fileDelete(target);
        return failed(kCannotOpen);
    }
    const bool copied = copyFile(in, out);
    platform::fileClose(in);
    platform::fileClose(out);
    if (!copied) {
        // A copy cut short is an image the patch step cannot trust.
        platform::fileDelete(target);
        return failed(kCannotWrite);
    }

    platform::FileHandle file = platform::fileOpenReadWrite(target);
    if (file == platform::kNoFile) {
        platform::fileDelete(target);
        return failed(kCannotOpen);
    }
    platform::FileView view;
    if (!platform::fileMapReadWrite(file, &view)) {
        platform::fileClose(file);
        platform::fileDelete(target);
        return failed(kCannotOpen);
    }
    const PatchStatus status = patchMapped(&view, live);
    platform::fileClose(file);
    if (status != PatchStatus::Finished) {
        platform::fileDelete(target);
        BuildOutcome outcome = failed(kCannotWrite);
        // The image check has a message of its own, before that of the unfinished step.
        if (status == PatchStatus::NotPe) outcome = {false, 2, {kCannotOpen, kCannotWrite}, {}};
        return outcome;
    }
    BuildOutcome outcome{true, 1, {kBuilt, 0}, {}};
    std::snprintf(outcome.target, sizeof outcome.target, "%s", target);
    return outcome;
}

}  // namespace

BuildOutcome buildCustomFilter(const ParamBlock& live) {
    const FieldText name(live.moduleName);
    char target[kBuildPathCapacity];
    char source[kBuildPathCapacity];
    if (!moduleFolderPath(target, sizeof target, name.text, "mtx") ||
        !platform::moduleFilePath(source, sizeof source) || std::strcmp(target, source) == 0) {
        // Creating the target would empty the running module itself.
        return failed(kCannotOpen);
    }
    return writeCustomFilter(live, source, target);
}

BuildOutcome buildCustomFilterAt(const ParamBlock& live, const char* target) {
    constexpr char kSuffix[] = ".building";
    char source[kBuildPathCapacity];
    char temporary[kBuildPathCapacity + sizeof kSuffix];
    const size_t length = std::strlen(target);
    if (length == 0 || length >= kBuildPathCapacity ||
        !platform::moduleFilePath(source, sizeof source) || std::strcmp(target, source) == 0) {
        return failed(kCannotOpen);
    }
    std::memcpy(temporary, target, length);
    std::memcpy(temporary + length, kSuffix, sizeof kSuffix);
    if (platform::fileExists(temporary)) return failed(kCannotOpen);  // never another's file
    BuildOutcome outcome = writeCustomFilter(live, source, temporary);
    if (!outcome.built) return outcome;
    if (!platform::fileReplace(temporary, target)) {
        platform::fileDelete(temporary);
        return failed(kCannotWrite);
    }
    std::snprintf(outcome.target, sizeof outcome.target, "%s", target);
    return outcome;
}
