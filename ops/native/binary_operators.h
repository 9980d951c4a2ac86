// The binary operators in translated code: one row each, with the code for every form of the
// operands and the range of the result. `l op r` has l below r on the stack and r in the
// accumulator; a fused form has r as its literal.
#pragma once

#include <cstdint>
#include <optional>

#include "base/operations.h"
#include "ops/native/translator.h"

namespace x86 {

// What is known of the operands where a rule for the result's range looks: the range of each,
// its value alone when it is known.
struct BinaryOperands {
    Range left, right;
    bool leftKnown, rightKnown;
};

using LiteralCode = void (*)(Translator& t, int32_t r, Range left);    // eax = eax op r
using OperandCode = void (*)(Translator& t, const Xbyak::Operand& r);  // eax = eax op r
using RegisterCode = void (*)(Translator& t);                          // eax = eax op ecx
using FromConstantCode = void (*)(Translator& t, int32_t l, Range r);  // eax = l op eax
using RangeRule = std::optional<Range> (*)(const BinaryOperands& operands);

// An operator's code for each form of its operands: the literal and register forms exist for
// every operator, the others where its instructions allow (else nullptr).
struct BinaryRow {
    Op op;
    LiteralCode literal;      // r a literal; may leave a known result instead (a division by 0)
    RegisterCode inRegister;  // r in ecx
    OperandCode operand;      // r in any register or in memory
    Op swapped;               // with r in eax: op' where l op r is r op' l (op itself when it
                              // commutes), or None
    FromConstantCode fromConstant;  // with r in eax and l a literal, where no op' exists
    RangeRule range;                // of the result; nullptr: anything
};

const BinaryRow& binaryRow(Op op);

// l op r, fused (r the literal `operand`) or with both operands on the machine's stack.
void emitBinary(Translator& t, Op op, bool fused, int32_t operand);

// eax / d or eax % d, rounding toward zero, with the language's answers for 0 and -1; a
// dividend known not to be negative needs no rounding step.
void divideByConstant(Translator& t, bool remainder, int32_t d, bool leftNonNegative);

}  // namespace x86
