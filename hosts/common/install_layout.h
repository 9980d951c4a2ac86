// Where the programs find their files. An installed Tinctor keeps them relative to its command
// (bin/tinctor, lib/tinctor/tinctor.so, share/tinctor/tinctor.mtx), so the whole tree can move
// with its prefix; a build folder holds the command and its module side by side.
#pragma once

#include <string>
#include <vector>

#include "hosts/common/status.h"

// The folder of the running program, "." when it cannot be told.
std::string programFolder();

// The places where the command looks for its module, in order: beside it, then the installed
// module folder.
std::vector<std::string> moduleCandidates(const std::string& folder);

// The module to load: `given` (--module) when it is not empty, else `environment`
// (TINCTOR_MODULE) when it is set and not empty, else the first candidate that exists. When
// none exists, the failure names every place it looked.
Status findModule(const std::string& given, const char* environment, std::string* path);

// Where a file that goes with the command (the editor plug-in) may lie, in order: beside it,
// then in the installed module folder.
std::vector<std::string> companionCandidates(const char* name);

// The installed Windows module, which `tinctor build` builds from when given no module.
Status findWindowsModule(std::string* path);
