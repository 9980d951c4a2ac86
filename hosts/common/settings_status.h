// What a settings file's outcome (a message id of the module's loader or writer) means, as one
// line naming the file; an unreadable file is looked at to say why it is not one.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/status.h"

Status settingsFileStatus(int32_t outcome, const std::string& path);
