// Copying a resource of the running module, found through the platform layer.
#include "host/module_resource.h"

#include <cstring>

void* copyModuleResource(platform::ResName type, platform::ResName name, void* buffer,
                         uint32_t capacity) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!platform::findModuleResource(type, name, &data, &size) || data == nullptr) {
        return nullptr;
    }
    std::memcpy(buffer, data, size < capacity ? size : capacity);
    return buffer;
}
