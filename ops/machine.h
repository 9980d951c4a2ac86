// The stack machine that runs channel programs. A program is checked and decoded once (per
// frame) into a compact list of instructions; the list then runs for every pixel with no check
// of its own, because decoding has proven that it stays inside its stack.
#pragma once

#include <cstdint>

#include "compiler/program.h"
#include "engine/filter_state.h"
#include "ops/templates.h"

// Every value row costs at least 3 bytes of the 2030 bytes that the body of a program may use,
// so a compiled program never holds more than 676 values on the stack. Functions work on their
// arguments in place and need nothing beyond that.
constexpr int kStackCapacity = (kProgramCapacity - 1 - 17) / 3;
static_assert(kStackCapacity == 676);

// One instruction per template. Every template but `,` is at least 2 bytes long, and each `,`
// pops a value that a row of at least 3 bytes pushed, so a program that decodes holds at most
// one instruction per 2 bytes of its storage.
constexpr int kMaxInstructions = kProgramCapacity / 2;

struct DecodedProgram {
    int32_t count;                      // instructions; the last one returns
    uint8_t op[kMaxInstructions];       // an Op
    int32_t operand[kMaxInstructions];  // the literal of `number`
};

// Checks a program and decodes it. The program must begin with the `prolog` template (or be
// the error program) and reach an `epilog` or `error` within its storage, through known
// operations only, with every `number` followed by its four value bytes, never popping below
// its start and never holding more than kStackCapacity values. A program that fails any of
// these (only a damaged state holds one) decodes as the error program and false is returned.
bool decodeProgram(const ChannelProgram& program, DecodedProgram& out);

// Runs a decoded program on the state and returns its result.
int32_t runProgram(const DecodedProgram& program, FilterState& state);
