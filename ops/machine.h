// The stack machine that runs channel programs. A program is checked and decoded once (per
// frame) into a compact list of instructions; the list then runs for every pixel with no check
// of its own, because decoding has proven that it stays inside its stack.
#pragma once

#include <array>
#include <cstdint>

#include "base/filter_state.h"
#include "base/operations.h"
#include "base/program.h"

// Every value row costs at least 3 bytes of the 2030 bytes that the body of a program may use,
// so a compiled program never holds more than 676 values on the stack. Functions work on their
// arguments in place and need nothing beyond that.
constexpr int kStackCapacity = (kProgramCapacity - 1 - 17) / 3;
static_assert(kStackCapacity == 676);

// Decoded instructions: an operation keeps its opcode, and a literal directly followed by an
// operation that fuses literals becomes one instruction, that operation's fused form (x * 7 runs
// as two instructions, the multiplication taking its right operand from the instruction itself
// instead of the stack). Fused forms are numbered after the opcodes, in opcode order.
constexpr std::array<uint8_t, kOpCount> kFusedForm = [] {
    std::array<uint8_t, kOpCount> forms{};  // 0: none
    int next = kOpCount;
    for (int op = 1; op < kOpCount; ++op) {
        if (kOperations[op].fusesLiteral) forms[op] = static_cast<uint8_t>(next++);
    }
    return forms;
}();

static_assert(kFusedForm[static_cast<int>(Op::OpGe)] != 0);
static_assert(kFusedForm[static_cast<int>(Op::OpComma)] == 0);

// The operation behind a decoded instruction's code: the code itself, or the operation whose
// fused form it is.
constexpr std::array<uint8_t, 256> kFusedBase = [] {
    std::array<uint8_t, 256> base{};
    for (int op = 1; op < kOpCount; ++op) {
        if (kFusedForm[op] != 0) base[kFusedForm[op]] = static_cast<uint8_t>(op);
    }
    return base;
}();
constexpr Op baseOperation(int64_t code) {
    return static_cast<Op>(code >= kOpCount ? kFusedBase[static_cast<size_t>(code)] : code);
}
static_assert(baseOperation(kFusedForm[static_cast<int>(Op::OpGe)]) == Op::OpGe);

// One instruction per template at most. Every template but `,` is at least 2 bytes long, and
// each `,` pops a value that a row of at least 3 bytes pushed, so a program that decodes holds
// at most one instruction per 2 bytes of its storage.
constexpr int kMaxInstructions = kProgramCapacity / 2;

struct DecodedProgram {
    int32_t count;                      // instructions; the last one returns
    uint8_t op[kMaxInstructions];       // an opcode or a fused form
    int32_t operand[kMaxInstructions];  // the literal of `number` and of the fused forms
};

// Checks a program and decodes it. The program must begin with the `prolog` template (or be
// the error program) and reach an `epilog` or `error` within its storage, through known
// operations only, with every `number` followed by its four value bytes, never popping below
// its start and never holding more than kStackCapacity values. A program that fails any of
// these (only a damaged state holds one) decodes as the error program and false is returned.
bool decodeProgram(const ChannelProgram& program, DecodedProgram& out);

// Runs a decoded program on the state and returns its result.
int32_t runProgram(const DecodedProgram& program, FilterState& state);

// A decoded program with each instruction's handler looked up once, for runs over many pixels:
// every handler ends by jumping straight to the next one's.
struct ThreadedInstruction;
using ThreadedHandler = int32_t (*)(const ThreadedInstruction* ip, int32_t acc, int32_t* sp,
                                    FilterState& s);
struct ThreadedInstruction {
    ThreadedHandler handler;
    int32_t operand;
};
struct ThreadedProgram {
    ThreadedInstruction at[kMaxInstructions];  // the first `count` of the decoded program
};

void threadProgram(const DecodedProgram& program, ThreadedProgram& out);
// Gives what runProgram gives for the decoded program it was made from. The stack (at least
// kStackCapacity values) is the caller's, so that a loop over pixels sets it up once; its contents
// do not matter.
inline int32_t runThreaded(const ThreadedProgram& program, FilterState& state, int32_t* stack) {
    return program.at[0].handler(program.at, 0, stack, state);
}
