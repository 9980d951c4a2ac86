// The module-wide globals, shared by every filter instance of the loaded module.
#include "engine/globals.h"

void* moduleInstance = nullptr;
void* errorIcon = nullptr;
int32_t savedAnimate = 0;
ParamBlock paramBackup = {};
int32_t nameEdited = 0;
