// Whether the module name in the build dialog may become the file name of a custom filter in the
// module's folder, and which message says why not.
#pragma once

#include <cstdint>

// 0 when the name may be used, else the id of the message to show: empty (1035); no file name
// of its own in the folder (1036), a device name (1037); the name of a module loaded in this
// process (1032); a module file of that name exists in the module's folder (1033).
uint32_t moduleNameProblem(const char* name);
