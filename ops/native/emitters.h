// The table of emitters, one per instruction of a decoded program: indexed by opcode and fused
// form, generated from the table of operations as the interpreter's handlers are. A second table
// over the same decoded programs (code for several pixels at once) would sit beside this one.
#pragma once

#include <array>
#include <cstdint>

namespace x86 {

class Translator;

// Makes the code of one instruction, its literal (if any) as operand, for one pixel.
using Emitter = void (*)(Translator& t, int32_t operand);
using EmitterTable = std::array<Emitter, 256>;

extern const EmitterTable kScalarEmitters;

}  // namespace x86
