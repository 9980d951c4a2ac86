// Windows module files on the command line: read whole (with a size limit) and read as the
// builder reads them, for `build`, `info` and `--params-from`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/status.h"
#include "params/builder_patch.h"

// Files above this size are no module of ours.
constexpr size_t kModuleFileLimit = 64u << 20;

Status readModuleFile(const std::string& path, std::vector<uint8_t>* bytes);

// The builder's view of a module file; a file the builder cannot read is an error that says why.
Status readCustomFilterFile(const std::string& path, CustomFilterInfo* info);
