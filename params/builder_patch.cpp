// Patching a copy of a module into a custom filter, and reading one back.
#include "params/builder_patch.h"

#include <cstring>
#include <vector>

namespace {

// Writes the builder's settings into a module image in place and reads the same spots back. Both
// public functions that take an image start with findTargets, which checks the kind, locates the
// directories and picks the PARM and TEXT rows; it yields either a failure status or positions
// already known to lie inside the image. Patching then writes the module name first and turns to
// the resources only when both were found. The two row pointers refer to the caller's vector,
// which must outlive them and stay unchanged.
struct Found {
    PatchStatus status = PatchStatus::Finished;
    ImageLayout layout;
    const ResourceEntry* parm = nullptr;
    const ResourceEntry* text = nullptr;
};

// The image check, the directories and the two resources; a later row of the same type and id
// replaces an earlier one.
Found findTargets(std::span<const uint8_t> image, std::vector<ResourceEntry>* rows) {
    Found found;
    // locateDirectories does not look at the PE signature itself, so the kind has to be settled
    // first.
    if (imageKind(image) != ImageKind::Pe) {
        found.status = PatchStatus::NotPe;
        return found;
    }
    found.layout = locateDirectories(image);
    if (!found.layout.readable) {
        found.status = PatchStatus::Malformed;
        return found;
    }
    if (!found.layout.haveResources || !found.layout.haveName) {
        found.status = PatchStatus::NoDirectories;
        return found;
    }
    // An empty list is a success: both pointers then stay null, and the caller decides what that
    // means.
    if (listNamedResources(image, found.layout.resourceDirectory, found.layout.resourceDifference,
                           rows) < 0) {
        found.status = PatchStatus::Malformed;
        return found;
    }
    for (const ResourceEntry& row : *rows) {
        if (resourceTypeIs(row, "PARM") && row.id == kParmResourceId) found.parm = &row;
        if (resourceTypeIs(row, "TEXT") && row.id == kTextResourceId) found.text = &row;
    }
    return found;
}

size_t textLength(const char* field, size_t capacity) {
    const void* nul = std::memchr(field, 0, capacity);
    // A field filled to its last byte has no NUL; its whole capacity then counts as text.
    return nul == nullptr ? capacity : static_cast<size_t>(static_cast<const char*>(nul) - field);
}

// Bytes up to a NUL or the end of the range, cut to fit `out` with its NUL.
void copyText(std::span<const uint8_t> from, char* out, size_t capacity) {
    size_t n = textLength(reinterpret_cast<const char*>(from.data()), from.size());
    // `capacity` must be at least 1, or the subtraction would wrap and switch the cut off.
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(out, from.data(), n);
    out[n] = 0;
}

}  // namespace

const char* describePatchStatus(PatchStatus status) {
    switch (status) {
        case PatchStatus::Finished:
            return "patched";
        case PatchStatus::NotPe:
            return "not a 32-bit Windows module (no PE image)";
        case PatchStatus::NoDirectories:
            return "no section holds the resource directory, or none holds the export directory";
        case PatchStatus::Malformed:
            return "a header, directory or resource of the module lies outside the file";
        case PatchStatus::ParamsTooSmall:
            return "the module's PARM resource is smaller than a parameter block";
        case PatchStatus::NoScratch:
            return "out of memory";
    }
    return "unknown";
}

PatchOutcome patchCustomFilter(std::span<uint8_t> image, const ParamBlock& live,
                               ParamBlock* scratch) {
    PatchOutcome outcome;
    std::vector<ResourceEntry> rows;
    const Found found = findTargets(image, &rows);
    outcome.status = found.status;
    if (found.status != PatchStatus::Finished) return outcome;

    // The first seven characters of the name, filled up with "Z"; ".mtx" and its NUL stay.
    char name[kModuleNameLength];
    // The seven bytes are overwritten in place, so a shorter name needs filling: "Ab" becomes
    // "AbZZZZZ", and an empty name becomes seven Z.
    std::memset(name, 'Z', sizeof name);
    std::memcpy(name, live.moduleName, textLength(live.moduleName, sizeof name));
    std::memcpy(image.data() + found.layout.moduleName, name, sizeof name);

    // The name is already written here and the status stays Finished; resourcesWritten left false
    // is the sign that no parameters went in.
    if (found.parm == nullptr || found.text == nullptr) return outcome;
    if (found.parm->size < kParamBlockSize) {
        outcome.status = PatchStatus::ParamsTooSmall;
        return outcome;
    }
    if (scratch == nullptr) {
        outcome.status = PatchStatus::NoScratch;
        return outcome;
    }
    std::memcpy(scratch, &live, sizeof *scratch);
    scratch->standalone = 1;
    // The row's range was checked against the image when it was listed, and its size against the
    // block above, so the copy fits.
    std::memcpy(image.data() + found.parm->position, scratch, kParamBlockSize);

    // The menu title: the block's title, "..." when the filter opens a dialog. A title the
    // resource cannot hold is cut; its NUL always fits.
    char title[kTextCapacity + 4];
    size_t length = textLength(scratch->title, sizeof scratch->title);
    std::memcpy(title, scratch->title, length);
    if (live.hasControls != 0) {
        std::memcpy(title + length, "...", 3);
        length += 3;
    }
    // More than 2 bytes means room for at least the NUL, so room - 1 cannot wrap. A 10-byte
    // resource has room 8 and keeps 7 characters: "Tinctor..." is cut to "Tinctor".
    if (found.text->size > kTextTitleOffset) {
        const size_t room = static_cast<size_t>(found.text->size - kTextTitleOffset);
        if (length > room - 1) length = room - 1;
        title[length] = 0;
        std::memcpy(image.data() + found.text->position + kTextTitleOffset, title, length + 1);
    }
    outcome.resourcesWritten = true;
    return outcome;
}

CustomFilterInfo readCustomFilter(std::span<const uint8_t> image) {
    CustomFilterInfo info;
    // Set before the search, so a file that is no PE image still reports its kind.
    info.kind = imageKind(image);
    std::vector<ResourceEntry> rows;
    const Found found = findTargets(image, &rows);
    info.status = found.status;
    if (found.status != PatchStatus::Finished) return info;
    copyText(image.subspan(found.layout.moduleName), info.exportName, sizeof info.exportName);
    if (found.parm != nullptr) {
        info.hasParams = true;
        info.paramsSize = found.parm->size;
        // A short PARM fills only the front of the block and the rest stays zero; a longer one is
        // cut to the block, while paramsSize keeps the real size.
        const size_t n = found.parm->size < kParamBlockSize ? static_cast<size_t>(found.parm->size)
                                                            : static_cast<size_t>(kParamBlockSize);
        std::memcpy(&info.params, image.data() + found.parm->position, n);
    }
    if (found.text != nullptr && found.text->size > kTextTitleOffset) {
        info.hasText = true;
        copyText(image.subspan(static_cast<size_t>(found.text->position + kTextTitleOffset),
                               static_cast<size_t>(found.text->size - kTextTitleOffset)),
                 info.menuTitle, sizeof info.menuTitle);
    }
    return info;
}
