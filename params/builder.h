// Build: writes a copy of the running module, named by the live parameters' `moduleName`, into
// the module's folder and patches it into a custom filter. The outcome is shown to the user.
#pragma once

#include "params/param_block.h"

// The new module exists afterwards only when the patch step finished; every failure after its
// creation closes what is open and deletes it. True when it was built.
bool buildCustomFilter(const ParamBlock& live);
