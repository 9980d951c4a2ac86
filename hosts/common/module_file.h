// Windows module files read by the hosts: whole (with a size limit) and as the builder reads
// them, for `build`, `info` and `--params-from` of the command line and for a custom filter
// given to the frei0r filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/status.h"
#include "params/builder_patch.h"

// Files above this size are no module of ours.
constexpr size_t kModuleFileLimit = 64u << 20;

// `what` names the file in the messages before its path, with a blank after it ("the custom
// filter "); empty, the path alone names it.
Status readModuleFile(const std::string& path, std::vector<uint8_t>* bytes, const char* what = "");

// The builder's view of a module file; a file the builder cannot read is an error that says why.
Status readCustomFilterFile(const std::string& path, CustomFilterInfo* info, const char* what = "");
