// The Translator: the code generator that every emitter works through. It holds what is known of
// the machine's stack while a program is walked, and makes the moves between the places where
// values live: eax (the accumulator), the registers and slots of the stack, and the homes.
//
// Terms used throughout the translator:
// - known: a value that translation already knows (a literal, a folded state value, what is
//   computed from those); it travels as an immediate and has no place at run time.
// - fold: an instruction whose operands are all known is run by the interpreter while
//   translating, on a state that holds only the folded values; its result is known.
// - value number: the name of a value known only at run time. Computations with the same
//   instruction and the same operands (constants or value numbers) get the same number, as
//   they give the same value anywhere in a pixel's programs.
// - home: a 4-byte place in the frame that keeps a computation's result for the rest of the
//   pixel (or, for a row invariant, of the row), read where the computation comes again
//   instead of computing it again.
// - single load: x, y, t and the source bytes, so cheap to read again that they get no home;
//   one whose value is only dropped (because what it feeds is read from a home) is left out.
// - row invariant: a value that is the same for every pixel of a row (from y, t and
//   constants); the row code computes it into a home once, before its pixel loop.
// - pass: the code is made three times, each pass following the plan that the ones before it
//   found (translation_plan.h); only the last one's code is kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ops/machine.h"
#include "ops/native/form.h"
#include "ops/native/frame.h"
#include "ops/native/helpers.h"
#include "ops/native/translation_plan.h"
#include "ops/native/x86_translator.h"

namespace x86 {

using Xbyak::Label;
using Xbyak::Reg32;
using namespace Xbyak::util;

constexpr Xbyak::CodeGenerator::LabelType kNear = Xbyak::CodeGenerator::T_NEAR;

constexpr uint8_t code(Op op) {
    return static_cast<uint8_t>(op);
}

// A value of the machine's stack, or the accumulator, as the translator sees it.
struct Value {
    bool known;
    int32_t value;    // when known
    int number = -1;  // for a value known only at run time: its value number, or -1
    int home = -1;    // where it is kept for the rest of the pixel, or -1
    int load = -1;    // for a single load: its number in the pass, or -1
};

// Values of the current pixel that several rows use, computed once per pixel before its programs
// run (x86-64): `m`, and the window of `cnv` with its sums in all four channels.
struct PixelValues {
    bool polarM = false;  // some program reads m
    bool window = false;  // some program convolves, on a frame that holds a 3 x 3 window
    // The first `cnv` of a pixel whose coefficients are all known sums the window of all four
    // channels at once (SSE4.1) into the frame; a later one with the same coefficients, in
    // another channel's program, reads its channel's sum from there.
    bool windowSummed = false;
    std::array<int32_t, 9> summedCoefficients{};
};

// Registers as the form's map lists them; eax holds the accumulator. Everything else is scratch
// and free across helper calls, as nothing lives in it between instructions.
class Translator : public Xbyak::CodeGenerator {
  public:
    Translator(uint8_t* buffer, size_t capacity, const FoldedValues& folded,
               const TranslationPlan& plan);

    const FoldedValues f;
    const TranslationPlan& plan;  // what the passes before this one found
    PassState pass;               // what this pass keeps and finds
    bool rowForm = false;         // the walk keeps column and row inside the bounds
    int32_t channel = 0;          // of the program being translated
    PixelValues pixel;

    // ---- The machine's stack: the accumulator and `depth` values below it.
    Value acc{};
    bool accLoaded = true;  // an accumulator taken from a home is read into eax only when needed
    // What an accumulator known only at run time can hold: a range proven from the instructions
    // (a byte, a comparison, a masked value), so that the store needs no clamp.
    Range range = kFullRange;
    int depth = 0;
    std::array<Value, kStackCapacity + 1> stack{};

    static bool inRegister(int i) { return i >= 1 && i <= kRegisterSlots; }
    Xbyak::Address slotMemory(int i) {
        return dword[kSp + kSlotOffset + 4 * (i == 0 ? 0 : i - kRegisterSlots)];
    }
    Xbyak::Address homeMemory(int home) { return dword[kSp + kHomeOffset + 4 * home]; }
    // A read of a home: the computation kept there is needed.
    Xbyak::Address readHome(int home) {
        ++pass.homesRead[*pass.homeKeys[static_cast<size_t>(home)]];
        return homeMemory(home);
    }
    // Where stack value i lives when it is not known: its home if it has one, else its slot.
    bool inHome(int i) const { return !stack[i].known && stack[i].home >= 0; }
    bool isDeadLoad(const Value& v) const { return v.load >= 0 && plan.loadDropped(v.load); }
    // r = stack value i, wherever it lives.
    void loadSlot(const Reg32& r, int i);
    // eax = the accumulator, which is then known only at run time.
    void accToEax();
    // The accumulator is now what the code left in eax.
    void accInEax() {
        acc = {false, 0};
        accLoaded = true;
        range = kFullRange;
    }
    void setAcc(int32_t v) {
        acc = {true, v};
        accLoaded = true;
    }
    Range accRange() const { return acc.known ? Range{acc.value, acc.value} : range; }
    void setRange(int64_t lo, int64_t hi) {
        if (!acc.known && lo <= hi && lo >= INT32_MIN && hi <= INT32_MAX) range = {lo, hi};
    }
    bool accIsByte() const {
        const Range r = accRange();
        return r.lo >= 0 && r.hi <= 255;
    }
    // A value row: the accumulator goes onto the stack.
    void pushAcc();
    // Are the accumulator and the n - 1 values below it known?
    bool argumentsKnown(int n) const {
        if (!acc.known) return false;
        for (int i = 1; i < n; ++i) {
            if (!stack[depth - i].known) return false;
        }
        return true;
    }
    // Folds an instruction of n operands, all known: only instructions that read nothing but
    // their operands and the folded values are folded.
    void foldArguments(uint8_t op, int n, int32_t operand);

    // ---- Shapes of rows that many emitters share.
    // A function row that stays a call: n arguments (the accumulator the last), or none for a
    // value row, which pushes first.
    void callHelper(Helper fn, int n);
    // Pushes a value read at run time by `load`, which leaves it in eax.
    template <typename Load>
    void valueFrom(Load load) {
        pushAcc();
        load();
        accInEax();
    }
    // The same for a single load, which is left out when its value is dead.
    template <typename Load>
    void singleLoad(Load load) {
        if constexpr (kDropsDeadLoads) {
            pushAcc();
            const int number = pass.loadsSeen++;
            if (!plan.loadDropped(number)) load();
            accInEax();
            acc.load = number;
        } else {
            valueFrom(load);
        }
    }
    // A row whose one operand is the accumulator; `code` works on eax.
    template <typename Code>
    void unary(Op op, bool pure, Code emitCode) {
        if (pure && acc.known) {
            foldArguments(code(op), 1, 0);
            return;
        }
        accToEax();
        emitCode();
        accInEax();
    }
    // A function row of two operands, a below b (the accumulator); `code` gets b in eax and a
    // in ecx and leaves the result in eax.
    template <typename Code>
    void pair(Op op, Code emitCode) {
        if (argumentsKnown(2)) {
            foldArguments(code(op), 2, 0);
            return;
        }
        accToEax();
        loadSlot(ecx, depth - 1);
        --depth;
        emitCode();
        accInEax();
    }
    void absEax() {
        mov(ecx, eax);
        neg(ecx);
        cmovns(eax, ecx);
    }
    void trigEntry() {  // eax = the table entry at |eax| mod 1024, as a signed value
        absEax();
        and_(eax, 1023);
        movsx(eax, word[kState + kWide * 2 + kSine]);
    }

    // ---- The frame.
    // Notes what of the current pixel the program's rows share (see PixelValues).
    void findPixelValues(const DecodedProgram& program);
    // Does the frame hold at least w x h pixels?
    bool frameHolds(int64_t w, int64_t h) const {
        return static_cast<int64_t>(f.right) - f.left >= w &&
               static_cast<int64_t>(f.bottom) - f.top >= h;
    }

  private:
    std::unique_ptr<FilterState> foldState;  // holds the folded values alone
};

}  // namespace x86
