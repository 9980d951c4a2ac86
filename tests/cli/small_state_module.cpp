// A module that states a filter state too small to hold its parameters where its FLTD resource
// puts them: a host must refuse it before it writes any parameter.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

constexpr int32_t kStateSize = 100;
// FLTD: int32 0, then the parameter position 26046.
constexpr uint8_t kFltd[8] = {0x00, 0x00, 0x00, 0x00, 0xBE, 0x65, 0x00, 0x00};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int16_t xFilter(int16_t, HostHandle video) {
    auto* record = hostBlock<HostVideoRecord>(video);
    if (record->specsHandle == nullptr) {
        // The handle representation of the native build: a master pointer to the block.
        auto** master = static_cast<void**>(std::malloc(sizeof(void*)));
        if (master == nullptr) return kResultOutOfMemory;
        *master = std::calloc(1, kStateSize);
        record->specsHandle = master;
    }
    return kResultUnknownSelector;
}

__attribute__((visibility("default"))) int32_t tinctorFindResource(const char* typeText, uint16_t,
                                                                   const char*, uint16_t nameId,
                                                                   const uint8_t** data,
                                                                   uint32_t* size) {
    if (typeText == nullptr || std::strcmp(typeText, "FLTD") != 0 || nameId != 1) return 0;
    *data = kFltd;
    *size = sizeof kFltd;
    return 1;
}

__attribute__((visibility("default"))) int32_t tinctorStateSize() {
    return kStateSize;
}

// Every formula compiles: the host gets as far as creating the filter state.
__attribute__((visibility("default"))) int32_t tinctorCheckFormula(const char*, int32_t* errorStart,
                                                                   int32_t* errorEnd,
                                                                   int32_t* codeLength,
                                                                   char* reason,
                                                                   int32_t reasonCapacity) {
    *errorStart = 0;
    *errorEnd = 0;
    *codeLength = 17;
    if (reason != nullptr && reasonCapacity > 0) reason[0] = 0;
    return 0;
}

}  // extern "C"
