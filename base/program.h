// Storage of one compiled channel program, its valid-program marker, and the per-channel compile
// result.
#pragma once

#include <cstdint>

#include "base/operations.h"

constexpr int kProgramCapacity = 2048;  // a program is at most 2047 bytes: the last is never used

struct ChannelProgram {
    uint8_t code[kProgramCapacity];
};

// Per channel (0 blue, 1 green, 2 red, 3 alpha): did it fail, the error span, bytes written.
struct CompileStatus {
    int32_t failed[4];
    int32_t errorStart[4];
    int32_t errorEnd[4];
    int32_t codeLength[4];
};

static_assert(sizeof(ChannelProgram) == 2048);
static_assert(sizeof(CompileStatus) == 64);

// Does the program begin with the first six bytes of `prolog`? Zero-filled storage and the error
// program do not.
inline bool hasValidProgramMarker(const ChannelProgram& program) {
    const uint8_t* prolog = templateOf(Op::Prolog);
    for (int i = 0; i < kMarkerLength; ++i) {
        if (program.code[i] != prolog[i]) return false;
    }
    return true;
}
