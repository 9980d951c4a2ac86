// The patch step of the custom filter builder, on a copy of a module held in memory or mapped:
// the module name in its export directory, its PARM resource (the live parameters, made a
// custom filter) and its TEXT resource (the menu title). And the same three read back.
#pragma once

#include <cstdint>
#include <span>

#include "params/builder_image.h"
#include "params/param_block.h"
#include "resources/h/resource.h"

constexpr int32_t kParmResourceId = IDR_PARM;
constexpr int32_t kTextResourceId = IDR_TEXT;
constexpr int32_t kTextTitleOffset = 2;   // a 16-bit 0 comes first and stays
constexpr int32_t kModuleNameLength = 7;  // the export name is these, then ".mtx"

enum class PatchStatus {
    Finished,        // name written, and PARM and TEXT when both were found
    NotPe,           // the copy is no PE image
    NoDirectories,   // no section holds the resource directory, or none the export directory
    Malformed,       // a header, directory, name or resource lies outside the file
    ParamsTooSmall,  // the PARM resource cannot hold the whole block
    NoScratch,       // no room for the temporary copy of the block
};

struct PatchOutcome {
    PatchStatus status = PatchStatus::Finished;
    bool resourcesWritten = false;  // PARM and TEXT were found and written
};

// One line for a person, for the hosts that report on a terminal.
const char* describePatchStatus(PatchStatus status);

// Patches the image in place. The name comes from the first seven characters of the live
// block's `moduleName`, filled with "Z"; PARM gets all 8300 bytes of the block with
// `standalone` 1; TEXT gets `title`, followed by "..." when `hasControls` is set, cut to fit.
// `scratch` holds the temporary copy of the block (nullptr: none could be had); the live block
// is only read. Whatever the outcome, nothing is written outside the image.
PatchOutcome patchCustomFilter(std::span<uint8_t> image, const ParamBlock& live,
                               ParamBlock* scratch);

// What a built module (or the builder's source) holds where the builder writes.
struct CustomFilterInfo {
    PatchStatus status = PatchStatus::Finished;  // Finished: the directories were read
    ImageKind kind = ImageKind::None;
    bool hasParams = false;
    int32_t paramsSize = 0;  // bytes of the PARM resource
    ParamBlock params{};     // its first 8300 bytes over a zero block, as the module loads it
    bool hasText = false;
    char menuTitle[256] = {};   // the title in TEXT, cut to fit here
    char exportName[256] = {};  // the export directory's module name, cut to fit here
};

CustomFilterInfo readCustomFilter(std::span<const uint8_t> image);
