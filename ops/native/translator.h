// The translator's shared declarations: the registers of each form, the native frame, what the
// translator knows of each stack value, and the Translator, the code generator that the emitters
// of every instruction work through.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ops/native/form.h"
#include "ops/native/frame.h"
#include "ops/native/helpers.h"
#include "ops/native/x86_translator.h"
#include "ops/polar.h"
#include "ops/sampling.h"

namespace x86 {
using Xbyak::Label;
using Xbyak::Reg32;
using namespace Xbyak::util;

constexpr Xbyak::CodeGenerator::LabelType kNear = Xbyak::CodeGenerator::T_NEAR;

// What a value known only at run time can hold, proven from the instructions that made it.
struct Range {
    int64_t lo, hi;
};
constexpr Range kFullRange = {INT32_MIN, INT32_MAX};

struct Value {
    bool known;
    int32_t value;
    int number = -1;  // for a value known only at run time: its value number, or -1
    int home = -1;    // where it is kept for the rest of the pixel, or -1
    int load = -1;    // for a single load (x, y, a source byte): its number in the pass, or -1
};

constexpr uint8_t code(Op op) {
    return static_cast<uint8_t>(op);
}

// Registers as listed at the top; eax holds the accumulator. Everything else is scratch and free
// across helper calls, as nothing lives in it between instructions.
class Translator : public Xbyak::CodeGenerator {
  public:
    Translator(uint8_t* buffer, size_t capacity, const FoldedValues& folded)
        : Xbyak::CodeGenerator(capacity, buffer), f(folded), foldState(new FilterState()) {
        FilterState& s = *foldState;
        s.left = f.left;
        s.right = f.right;
        s.top = f.top;
        s.bottom = f.bottom;
        s.channelMin = f.channelMin;
        s.channelMax = f.channelMax;
        s.frameMin = f.frameMin;
        s.frameMax = f.frameMax;
        for (int i = 0; i < 8; ++i) s.ctl[i] = f.ctl[i];
    }

    const FoldedValues f;
    // Sharing of values within a pixel: the first pass counts how often each computation occurs,
    // the second keeps those that occur more than once in homes and reuses them.
    using Key = std::vector<int64_t>;
    struct Shared {
        int number;
        int home;  // -1: not kept
        Range range;
        bool rowInvariant = false;  // the same for every pixel of a row
    };
    bool counting = false;
    // Does any code read the state's column? Learnt in the first pass; until then assumed.
    bool columnRead = false;
    bool columnNeeded = true;
    std::map<Key, int> occurrences;  // how often a computation is met (first pass) or reused
    std::map<Key, int> reused;
    const std::map<Key, int>* readBefore = nullptr;  // the homes that the previous pass read
    // Values that stay the same along a row (from y, t and constants) are computed once per call
    // of the row code, before its pixel loop. The first pass lists them in order and numbers
    // every value; the later passes keep its numbers, so that their keys stay the same.
    std::vector<Key> rowInvariants;
    std::vector<char> invariantNumbers;
    const std::map<Key, Shared>* firstPass = nullptr;
    std::map<int, int> homeOfNumber;
    const std::vector<Key>* hoisted = nullptr;
    bool isRowInvariant(const Key& key) const;
    void hoistRowInvariants(const std::vector<Key>& keys);
    std::map<Key, Shared> shared;
    int homesUsed = 0;
    // Single loads whose value is only ever dropped, because the computation it feeds is read
    // from its home: found in the second pass and neither loaded nor pushed in the third.
    int loadsSeen = 0;
    std::set<int> deadLoads;
    const std::set<int>* deadBefore = nullptr;
    bool isDeadLoad(const Value& v) const {
        return v.load >= 0 && deadBefore != nullptr && deadBefore->count(v.load) != 0;
    }
    bool shareable(uint8_t op, int32_t operand, Key& key, int& inputs) const;
    bool reuse(const Key& key, int inputs);
    void keep(const Key& key);
    bool rowForm = false;  // the walk keeps column and row inside the bounds
    int32_t channel = 0;   // of the program being translated
    Value acc{};
    int depth = 0;  // stack values below the accumulator
    std::array<Value, kStackCapacity + 1> stack{};

    // Translates one program; the result is left in acc (known or in eax).
    void body(const DecodedProgram& program, int32_t programChannel);

    // ---- Stack bookkeeping.
    static bool inRegister(int i) { return i >= 1 && i <= kRegisterSlots; }
    Xbyak::Address slotMemory(int i) {
        return dword[kSp + kSlotOffset + 4 * (i == 0 ? 0 : i - kRegisterSlots)];
    }
    Xbyak::Address homeMemory(int home) { return dword[kSp + kHomeOffset + 4 * home]; }
    // A read of a home: the computation kept there is needed.
    std::vector<const std::vector<int64_t>*> homeKeys;
    Xbyak::Address readHome(int home) {
        ++reused[*homeKeys[home]];
        return homeMemory(home);
    }
    // Where stack value i lives when it is not known: its home if it has one, else its slot.
    bool inHome(int i) const { return !stack[i].known && stack[i].home >= 0; }
    void loadSlot(const Reg32& r, int i) {
        const Value& v = stack[i];
        if (v.known) {
            mov(r, v.value);
        } else if (v.home >= 0) {
            mov(r, readHome(v.home));
        } else if (inRegister(i)) {
            mov(r, slotRegister(i));
        } else {
            mov(r, slotMemory(i));
        }
    }
    // An accumulator taken from a home is read into eax only when an instruction needs it.
    bool accLoaded = true;
    void accToEax() {
        if (acc.known) {
            mov(eax, acc.value);
        } else if (!accLoaded) {
            mov(eax, readHome(acc.home));
        }
        acc.known = false;
        accLoaded = true;
    }
    void accInEax() {
        acc = {false, 0};
        accLoaded = true;
        range = kFullRange;
    }
    // What the accumulator can hold, for values known only at run time: a range proven from the
    // instructions (a byte, a comparison, a masked value), so that the store needs no clamp.
    Range range = kFullRange;
    Range accRange() const { return acc.known ? Range{acc.value, acc.value} : range; }
    void setRange(int64_t lo, int64_t hi) {
        if (!acc.known && lo <= hi && lo >= INT32_MIN && hi <= INT32_MAX) range = {lo, hi};
    }
    bool accIsByte() const {
        const Range r = accRange();
        return r.lo >= 0 && r.hi <= 255;
    }
    void setAcc(int32_t v) {
        acc = {true, v};
        accLoaded = true;
    }
    // A value row: the accumulator goes onto the stack.
    void pushAcc() {
        stack[depth] = acc;
        if (!acc.known && acc.home < 0 && !isDeadLoad(acc)) {
            if (inRegister(depth)) {
                mov(slotRegister(depth), eax);
            } else {
                mov(slotMemory(depth), eax);
            }
        }
        ++depth;
    }
    // Are the accumulator and the n - 1 values below it known?
    bool argumentsKnown(int n) const {
        if (!acc.known) return false;
        for (int i = 1; i < n; ++i) {
            if (!stack[depth - i].known) return false;
        }
        return true;
    }
    // An instruction whose operands are all known is run by the interpreter, on a state that
    // holds only the folded values: only instructions that read nothing else are folded.
    void foldArguments(uint8_t op, int n, int32_t operand) {
        DecodedProgram p;
        p.count = 0;
        for (int i = n - 1; i >= 1; --i) append(p, code(Op::Number), stack[depth - i].value);
        append(p, code(Op::Number), acc.value);
        append(p, op, operand);
        append(p, code(Op::Epilog), 0);
        depth -= n - 1;
        setAcc(runProgram(p, *foldState));
    }
    static void append(DecodedProgram& p, uint8_t op, int32_t operand) {
        p.op[p.count] = op;
        p.operand[p.count] = operand;
        ++p.count;
    }

    // A function row that stays a call: n arguments (the accumulator the last), or none for a
    // value row, which pushes first.
    void callHelper(Helper fn, int n) {
        if (n == 0) {
            pushAcc();
        } else {
            for (int j = 0; j < n - 1; ++j) {
                const int i = depth - (n - 1) + j;
                const Xbyak::Address arg = dword[kSp + kArgsOffset + 4 * j];
                if (stack[i].known) {
                    mov(arg, stack[i].value);
                } else if (inHome(i)) {
                    mov(ecx, readHome(stack[i].home));
                    mov(arg, ecx);
                } else if (inRegister(i)) {
                    mov(arg, slotRegister(i));
                } else {
                    mov(ecx, slotMemory(i));
                    mov(arg, ecx);
                }
            }
            const Xbyak::Address last = dword[kSp + kArgsOffset + 4 * (n - 1)];
            if (acc.known) {
                mov(last, acc.value);
            } else {
                mov(last, eax);
            }
            depth -= n - 1;
        }
        columnRead = true;
        mov(pointerAt(kState + kSrcPixel), kSrc);  // helpers see the state as the interpreter does
        callHelperFunction(*this, fn);
        accInEax();
    }

    // Pushes a value read at run time by `load`, which leaves it in eax.
    template <typename Load>
    void valueFrom(Load load) {
        pushAcc();
        load();
        accInEax();
    }
    // The same for x, y and the source bytes, whose load is left out when its value is dead.
    template <typename Load>
    void singleLoad(Load load) {
        if constexpr (kDropsDeadLoads) {
            pushAcc();
            const int number = loadsSeen++;
            if (deadBefore == nullptr || deadBefore->count(number) == 0) load();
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

    // A function row of two operands, a below b (the accumulator); `code` gets b in eax and a in
    // ecx and leaves the result in eax.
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

    std::map<Key, int> addresses;  // pixel addresses of src kept in homes (two each)
    // The first `cnv` of a pixel whose coefficients are all known sums the window of all four
    // channels at once (SSE4.1) into the frame; a later one with the same coefficients, in
    // another channel's program, reads its channel's sum from there.
    bool windowSummed = false;
    std::array<int32_t, 9> summedCoefficients{};
    // Values of the current pixel that several rows use, computed once per pixel before the
    // programs run: `m`, and the window of `cnv`.
    bool usesPolarM = false;
    bool usesWindow = false;
    void findPixelValues(const DecodedProgram& program) {
        for (int pc = 0; pc < program.count; ++pc) {
            const Op op = static_cast<Op>(program.op[pc]);
            if (op == Op::PolarM) usesPolarM = true;
            if ((op == Op::FnCnv0 || op == Op::FnCnv1) && frameHolds(3, 3)) usesWindow = true;
        }
    }
    // Does the frame hold at least w x h pixels?
    bool frameHolds(int64_t w, int64_t h) const {
        return static_cast<int64_t>(f.right) - f.left >= w &&
               static_cast<int64_t>(f.bottom) - f.top >= h;
    }

  private:
    std::unique_ptr<FilterState> foldState;
};

}  // namespace x86
