// Shows what a build came to: each of its messages in a box captioned with the filter's title,
// the failures with the stop icon, the success with the information icon and the new module's
// path. The boxes are the platform's own, owned by the last active popup of the host's window.
#pragma once

#include "params/builder.h"
#include "params/param_block.h"

// True when the module was built.
bool reportBuild(const BuildOutcome& outcome, const ParamBlock& live);
