// Module-wide globals, one set per loaded module, shared by all filter instances.
#pragma once

#include <cstdint>

#include "base/param_block.h"

extern void* moduleInstance;    // the module's own instance (Windows HINSTANCE)
extern void* errorIcon;         // icon 105, loaded for each settings dialog run
extern int32_t savedAnimate;    // `animate` put aside while a file or build dialog runs
extern ParamBlock paramBackup;  // taken when a settings dialog opens; Cancel copies it back
extern int32_t nameEdited;      // build dialog: the module name changed since last validated
