// Checking and decoding programs: what a program must be to run, the limits of the stack and
// of the instruction list, and programs of random bytes that must never leave their bounds.
#include "ops/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "compiler/op_table.h"
#include "tests/support/machine_fixture.h"

namespace {

// Hand-assembled programs: templates as the emitter writes them.
struct Assembler {
    ChannelProgram program{};
    int at = 0;

    Assembler& op(Op o) {
        const int length = kTemplateLength[static_cast<int>(o)];
        for (int i = 0; i < length && at < kProgramCapacity; ++i) {
            program.code[at++] = templateOf(o)[i];
        }
        return *this;
    }
    Assembler& number(int32_t v) {
        op(Op::Number);
        for (int i = 0; i < 4 && at < kProgramCapacity; ++i) {
            program.code[at++] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        }
        return *this;
    }
    Assembler& repeat(Op o, int n) {
        for (int i = 0; i < n; ++i) op(o);
        return *this;
    }
    Assembler& byte(uint8_t b) {
        program.code[at++] = b;
        return *this;
    }
};

using Machine = MachineTest;

TEST_F(Machine, StackEffectsAgreeWithTheOperationTable) {
    for (const OpEntry& row : kOpTable) {
        if (row.name[0] == '\0') break;
        SCOPED_TRACE(row.name);
        int op = 1;
        while (op < kOpCount && kTemplateOffset[op] != row.templateOffset) ++op;
        ASSERT_LT(op, kOpCount);
        const StackEffect effect = stackEffect(static_cast<Op>(op));
        EXPECT_NE(effect.kind, StackKind::Invalid);
        if (row.argCount > 0) {
            EXPECT_EQ(effect.kind, StackKind::Pops);
            EXPECT_EQ(effect.pops, row.argCount - 1);
        }
    }
}

TEST_F(Machine, WhatDecodes) {
    struct Case {
        const char* text;
        Assembler program;
        bool valid;
        int32_t result;
    };
    const int32_t column = state->column;
    Assembler damaged = Assembler{}.op(Op::Prolog).number(3).op(Op::Epilog);
    damaged.program.code[1] ^= 0x20;  // the second byte of the marker
    const Case cases[] = {
        {"zero-filled storage", Assembler{}, false, 0},
        {"error program", Assembler{}.op(Op::Error), true, 0},
        {"error program with bytes behind it", Assembler{}.op(Op::Error).op(Op::Epilog).number(5),
         true, 0},
        {"literal", Assembler{}.op(Op::Prolog).number(-7).op(Op::Epilog), true, -7},
        {"empty body", Assembler{}.op(Op::Prolog).op(Op::Epilog), true, 0},
        {"bytes after the epilog are not read",
         Assembler{}.op(Op::Prolog).number(3).op(Op::Epilog).byte(0xFF).byte(0), true, 3},
        {"error in the body returns 0",
         Assembler{}.op(Op::Prolog).number(3).op(Op::Error).op(Op::Epilog), true, 0},
        {"prefix operator on the entry accumulator",
         Assembler{}.op(Op::Prolog).op(Op::Negate).number(4).op(Op::Epilog), true, 4},
        {"left-over values are dropped",
         Assembler{}.op(Op::Prolog).number(1).number(2).op(Op::Epilog), true, 2},
        {"marker damaged", damaged, false, 0},
        // The first value row pushes the entry accumulator, which counts as pushed: one
        // value short means an operator right after the prolog, or one argument missing.
        {"binary operator on an empty stack",
         Assembler{}.op(Op::Prolog).op(Op::OpAdd).number(1).op(Op::Epilog), false, 0},
        {"entry accumulator as the left operand",
         Assembler{}.op(Op::Prolog).number(1).op(Op::OpSub).op(Op::Epilog), true, -1},
        {"conditional short of one operand",
         Assembler{}.op(Op::Prolog).number(1).op(Op::OpCond).op(Op::Epilog), false, 0},
        {"cnv short of one argument",
         Assembler{}.op(Op::Prolog).repeat(Op::VarX, 8).op(Op::FnCnv0).op(Op::Epilog), false, 0},
        {"second prolog", Assembler{}.op(Op::Prolog).op(Op::Prolog).op(Op::Epilog), false, 0},
        {"unknown operation", Assembler{}.op(Op::Prolog).byte(kOpCount).op(Op::Epilog), false, 0},
        {"operation byte 0", Assembler{}.op(Op::Prolog).byte(0).op(Op::Epilog), false, 0},
        {"no epilog", Assembler{}.op(Op::Prolog).repeat(Op::OpCompl, 1019), false, 0},
        {"676 values fill the stack",
         Assembler{}.op(Op::Prolog).repeat(Op::VarX, 676).op(Op::Epilog), true, column},
        {"677 values overflow it", Assembler{}.op(Op::Prolog).repeat(Op::VarX, 677).op(Op::Epilog),
         false, 0},
    };
    // A literal whose value bytes would lie past the storage.
    Assembler cut;
    cut.op(Op::Prolog).repeat(Op::OpCompl, 1017);
    cut.op(Op::Number);
    ASSERT_EQ(cut.at, kProgramCapacity - 2);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DecodedProgram decoded;
        EXPECT_EQ(decodeProgram(c.program.program, decoded), c.valid);
        EXPECT_EQ(runProgram(decoded, *state), c.result);
        EXPECT_EQ(callProgram(&c.program.program, state.get()), c.result);
    }
    DecodedProgram decoded;
    EXPECT_FALSE(decodeProgram(cut.program, decoded));
    EXPECT_EQ(runProgram(decoded, *state), 0);
}

// Decoding fuses a literal with the binary operator after it. The fused form must give what
// the stack form gives: the same operator after a right operand that is not a bare literal
// (two negations of it), for every binary operator and operands at its corners.
TEST_F(Machine, FusedOperatorsAgreeWithTheStackForms) {
    const Op binary[] = {Op::OpAdd,   Op::OpSub, Op::OpMul, Op::OpDiv, Op::OpMod, Op::OpLogAnd,
                         Op::OpLogOr, Op::OpAnd, Op::OpOr,  Op::OpXor, Op::OpShl, Op::OpShr,
                         Op::OpEq,    Op::OpNe,  Op::OpLt,  Op::OpLe,  Op::OpGt,  Op::OpGe};
    const int32_t pairs[][2] = {{7, 0},         {-7, 2}, {7, -2}, {INT32_MIN, -1},
                                {INT32_MAX, 1}, {1, 31}, {1, 33}, {-16, 2},
                                {5, 5},         {0, -5}, {-1, 0}, {65536, 65536}};
    for (const Op op : binary) {
        for (const auto& pair : pairs) {
            SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(op) << " on "
                                            << pair[0] << ", " << pair[1]);
            Assembler fused;
            fused.op(Op::Prolog).number(pair[0]).number(pair[1]).op(op).op(Op::Epilog);
            Assembler stacked;
            stacked.op(Op::Prolog).number(pair[0]).number(pair[1]);
            stacked.op(Op::Negate).op(Op::Negate).op(op).op(Op::Epilog);
            DecodedProgram a;
            DecodedProgram b;
            ASSERT_TRUE(decodeProgram(fused.program, a));
            ASSERT_TRUE(decodeProgram(stacked.program, b));
            EXPECT_EQ(a.count, 3);  // literal, fused operator, epilog
            EXPECT_EQ(runProgram(a, *state), runProgram(b, *state));
        }
    }
}

TEST_F(Machine, ProgramsAtTheBudgetDecode) {
    at(5, 3, 0);
    // The most instructions a formula can give: 1013 complements of x (2046 bytes).
    std::string complements(1013, '~');
    complements += "x";
    // The deepest stack a formula can give with parentheses: 338 nested sums.
    std::string nested;
    for (int i = 0; i < 337; ++i) nested += "x+(";
    nested += "x" + std::string(337, ')');
    // A program of exactly 2047 bytes, the most the budget admits: y and 337 additions of x.
    std::string sums = "y";
    for (int i = 0; i < 337; ++i) sums += "+x";

    const struct {
        const std::string& text;
        int32_t length;
        int32_t result;
    } cases[] = {{complements, 2046, ~5}, {nested, 2042, 338 * 5}, {sums, 2047, 8 + 337 * 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        ChannelProgram program{};
        int32_t start = 0;
        int32_t end = static_cast<int32_t>(c.text.size());
        int32_t capacity = kProgramCapacity;
        ASSERT_EQ(compileChannel(c.text.c_str(), &start, &end, program.code, &capacity), 0);
        EXPECT_EQ(capacity, c.length);
        DecodedProgram decoded;
        ASSERT_TRUE(decodeProgram(program, decoded));
        EXPECT_EQ(runProgram(decoded, *state), c.result);
    }
}

TEST_F(Machine, StoppedProgramsRunWhatWasRead) {
    // "1 2" stops at the 2 but keeps a complete program for the 1.
    ChannelProgram program{};
    int32_t start = 0;
    int32_t end = 3;
    int32_t capacity = kProgramCapacity;
    EXPECT_EQ(compileChannel("1 2", &start, &end, program.code, &capacity), 1);
    EXPECT_EQ(callProgram(&program, state.get()), 1);
    // A failed compilation leaves the error program.
    end = 3;
    capacity = kProgramCapacity;
    EXPECT_EQ(compileChannel("1 +", &start, &end, program.code, &capacity), 1);
    EXPECT_EQ(callProgram(&program, state.get()), 0);
}

// A damaged state can hand the machine anything behind a valid marker. Two kinds of garbage:
// plain random bytes, and random sequences of real templates with random filler and literals,
// which reach far more of the stack checks and of the operations.
TEST_F(Machine, RandomProgramsNeverLeaveTheirBounds) {
    std::mt19937 random(20261222);
    auto randomByte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
    int decoded = 0;
    for (int n = 0; n < 6000; ++n) {
        Assembler a;
        a.op(Op::Prolog);
        if (n % 2 == 0) {
            while (a.at < kProgramCapacity) a.byte(randomByte());
        } else {
            while (a.at < kProgramCapacity - 6) {
                const uint32_t pick = random() % 100;
                const Op op = pick < 2    ? Op::Epilog
                              : pick < 45 ? (random() % 2 ? Op::VarX : Op::Number)
                                          : static_cast<Op>(1 + random() % (kOpCount - 1));
                const int before = a.at;
                if (op == Op::Number) {
                    a.number(static_cast<int32_t>(random()));
                } else {
                    a.op(op);
                }
                for (int i = before + 1; i < a.at; ++i) {
                    if (op != Op::Number) a.program.code[i] = randomByte();  // filler
                }
            }
            while (a.at < kProgramCapacity) a.byte(randomByte());
        }
        // The sampling rows read around the current pixel; make it vary too.
        at(static_cast<int32_t>(random() % kWidth), static_cast<int32_t>(random() % kHeight),
           static_cast<int32_t>(random() % 4));
        DecodedProgram program;
        if (decodeProgram(a.program, program)) ++decoded;
        ASSERT_LE(program.count, kMaxInstructions);
        runProgram(program, *state);
        callProgram(&a.program, state.get());
    }
    EXPECT_GT(decoded, 100);  // the checks were not simply refusing everything
}

}  // namespace
