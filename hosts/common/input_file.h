// Inputs that must be files (settings files, modules): opened so that the open itself cannot
// block, as it would for ever on a FIFO that nothing writes to, and refused with a message that
// names what stands at the path when it is not a regular file.
#pragma once

#include <sys/types.h>

#include <string>

#include "hosts/common/status.h"

// What a file of this mode is, for messages: "a folder", "a device", "a FIFO (named pipe)",
// "a socket".
const char* fileKindName(mode_t mode);

// Opens `path` for reading if it is a regular file. The descriptor; or -1 with errno set when
// it cannot be opened; or -1 with *kind naming what it is when it is not a regular file.
int openInputFile(const std::string& path, const char** kind);

// Why `path` cannot be read as `what` ("a settings file") when something other than a regular
// file stands there; success for a regular file and for a path that cannot be looked at.
Status checkInputKind(const std::string& path, const char* what);
