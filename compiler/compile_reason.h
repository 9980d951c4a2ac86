// Why a compilation failed, for diagnostics (`tinctor check`): the first error of a compilation
// decides; a compilation that stopped at a token that continues no rule is UnexpectedToken.
#pragma once

#include <cstdint>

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
