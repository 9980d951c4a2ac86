// Whether a module name may become the file name of a custom filter in the module's folder.
#pragma once

#include <cstdint>

// 0 when the name may be used, else the id of the message that says why not: empty (1035); a
// character that cannot stand in a file name or would change the path, "." or "..", or a dot or
// blank at the end (1036); a reserved device name, also before an extension (1037); the name
// of a module loaded in this process (1032); a module file of that name exists (1033).
uint32_t moduleNameProblem(const char* name);
