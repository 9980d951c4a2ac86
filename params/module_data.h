// The module's data resources and string table, kept once as data: the native module looks
// them up in this list, and the Windows build writes its resource files from it.
#pragma once

#include <cstdint>
#include <span>

#include "host/platform.h"

struct ModuleResource {
    platform::ResName type;
    platform::ResName name;
    const uint8_t* data;
    uint32_t size;
};

struct ModuleString {
    uint16_t id;
    const char* text;
};

// PARM, TEXT, TYPE, FLTD, FLVS and the three RCDATA tables, in that order.
std::span<const ModuleResource> moduleDataResources();

// Strings 1024..1039 that have text (1028 and 1030 are empty).
std::span<const ModuleString> moduleStrings();

inline bool sameResName(platform::ResName a, platform::ResName b) {
    if ((a.text == nullptr) != (b.text == nullptr)) return false;
    if (a.text == nullptr) return a.id == b.id;
    for (int i = 0;; ++i) {
        if (a.text[i] != b.text[i]) return false;
        if (a.text[i] == 0) return true;
    }
}
