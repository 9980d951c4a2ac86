// What the native module exports beside xFilter: the resource lookup a host uses to read FLTD
// and TEXT, and the abort-test hook a host may set.
#include <cstdint>

#include "engine/entry.h"
#include "host/platform.h"
#include "platform/native/native_hooks.h"

extern "C" {

// Finds resource (type, name) of the module. A name or type given as text is used when not
// nullptr, else the numeric id. Returns 1 and the data when found, 0 otherwise.
TINCTOR_EXPORT int32_t tinctorFindResource(const char* typeText, uint16_t typeId,
                                           const char* nameText, uint16_t nameId,
                                           const uint8_t** data, uint32_t* size) {
    const platform::ResName type{typeText, typeId};
    const platform::ResName name{nameText, nameId};
    return platform::findModuleResource(type, name, data, size) ? 1 : 0;
}

// Sets the module's abort test: the callback answers whether user input is waiting.
TINCTOR_EXPORT void tinctorSetInputWaitingHook(int32_t (*hook)()) {
    static int32_t (*gHook)() = nullptr;
    gHook = hook;
    native::setInputWaitingHook(gHook ? +[] { return gHook() != 0; } : nullptr);
}

}  // extern "C"
