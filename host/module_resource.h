// Copying one of the running module's resources into a buffer.
#pragma once

#include <cstdint>

#include "host/platform.h"

// Copies min(resource size, capacity) bytes of the resource into buffer and gives back buffer;
// when the resource is missing nothing is copied and the result is nullptr.
void* copyModuleResource(platform::ResName type, platform::ResName name, void* buffer,
                         uint32_t capacity);
