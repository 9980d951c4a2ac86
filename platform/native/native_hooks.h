// Seams of the native platform layer that a host or a test may set. The defaults are what a
// plain Linux host gets: the module's own resource list, no waiting input, messages to stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/platform.h"
#include "params/module_data.h"

namespace native {

// Replaces the module's resource list (nullptr restores the built-in one).
void setResourceList(const ModuleResource* list, size_t count);
void resetResourceList();

// Lets the next `count` calls of MtNewHandle fail (0: none).
void failNextAllocations(int count);

// Locks taken with MtHLock and not yet released with MtHUnlock, over all handles.
int outstandingLocks();

// The abort test; nullptr answers "no input waiting".
using InputWaitingHook = bool (*)();
void setInputWaitingHook(InputWaitingHook hook);

// Receives every message box; nullptr writes them to stderr.
using MessageHook = void (*)(const char* text, const char* caption, platform::MessageIcon icon);
void setMessageHook(MessageHook hook);

// Overrides the module path that moduleFilePath reports (nullptr: the real one).
void setModulePathOverride(const char* path);

}  // namespace native
