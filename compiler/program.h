// Storage of one compiled channel program and the per-channel compile result.
#pragma once

#include <cstdint>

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

// Why a compilation failed, for diagnostics (`tinctor check`): the first error of a compilation
// decides; a compilation that stopped at a token that continues no rule is UnexpectedToken.
enum class CompileReason : uint8_t {
    None,
    UnknownName,
    MissingOperand,
    MissingParen,
    MissingColon,
    MissingComma,
    WrongArgCount,
    BadNumber,
    TooLong,
    UnexpectedToken,
    TooDeep,
};
