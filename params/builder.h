// Build: writes a copy of the running module, named by the live parameters' `moduleName`, into
// the module's folder and patches it into a custom filter. The outcome is returned for the
// caller to show.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/param_block.h"

constexpr size_t kBuildPathCapacity = 1024;

// What a build came to: the module's messages to show, in order. A failure gives one or two
// (the image check's own, then that of the unfinished step); a success gives IDS_BUILD_DONE,
// whose "%s" is `target`.
struct BuildOutcome {
    bool built;
    int32_t messageCount;
    uint32_t messages[2];
    char target[kBuildPathCapacity];  // the module written; empty when none was
};

// The new module exists afterwards only when the patch step finished; every failure after its
// creation closes what is open and deletes it.
BuildOutcome buildCustomFilter(const ParamBlock& live);

// The same build into the file at `target`, anywhere: written under a temporary name beside it
// and renamed over it when complete, so that a failure leaves the file that stood there (or
// none) as it was.
BuildOutcome buildCustomFilterAt(const ParamBlock& live, const char* target);
