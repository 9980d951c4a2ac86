// The vector translator: the machine's stack as the code for several pixels at once sees it, one
// lane per pixel. It shares the scalar translator's terms (known, fold, value number, home, row
// invariant, pass: translator.h) and adds these:
// - lane: one pixel of the step; every value is a vector of one 32-bit value per lane, and no
//   instruction looks at another lane's value.
// - step: the lanes done at once, 8 (AVX2, ymm registers) or 4 (SSE4.1, xmm registers).
// - lazy: a value that is only a load (x, the pixel's bytes, m, d): it has no place until an
//   instruction reads it, and one whose reader is taken from a home is never loaded at all.
// - tail: the last pixels of a row that do not fill a step; the engine runs them as a whole step
//   on a copy of their pixels, the lanes past the row repeating its last pixel.
// Two passes: the count pass finds the repeated computations and the row invariants, the write
// pass keeps those in homes (the invariants computed before the step loop) and makes the code.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "base/filter_state.h"
#include "ops/machine.h"
#include "ops/native/translation_plan.h"
#include "ops/native/vector_isa.h"
#include "ops/native/x86_translator.h"

namespace x86::vec {

// ---- The workspace, as offsets from kWork. Everything is a full vector of 32 bytes.
constexpr int kSlot = 32;
constexpr int kXOffset = 32;        // x of the step's lanes, at most right - 1
constexpr int kOutOffset = 64;      // the destination pixels as the channels fill them
constexpr int kPolarMOffset = 96;   // m of the lanes
constexpr int kPolarDOffset = 128;  // d of the lanes
// Five vectors for the emitters: 0 and 1 for the masks of the polar procedures and the SSE4.1
// lane-by-lane shifts, 2 for a value an emitter keeps across a call, 3 and 4 for the halves of
// a conversion to double.
constexpr int kScratchOffset = 160;
// Values of the row: the source's row step, the vertical offset of m from its centre, that of d
// (negated) and d's sign (0 above the centre, all ones on and below it), in every lane.
constexpr int kRowBytesOffset = 320;
constexpr int kPolarMRowOffset = 352;
constexpr int kPolarDRowOffset = 384;
constexpr int kPolarDSignOffset = 416;
// The window's sums in all four channels at once: blue and red in the halves of one vector,
// green and alpha in the other (for coefficients whose sums stay below 2^16).
constexpr int kWindowSumsOffset = 448;
constexpr int kWindowOffset = 512;  // the 3 x 3 window of each lane: 9 vectors of pixels
constexpr int kWindowRowsOffset = kWindowOffset + 9 * kSlot;  // its three rows' addresses
constexpr int kSlotsOffset = kWindowRowsOffset + kSlot;       // stack values without a register
constexpr int kHomesOffset = kSlotsOffset + kSlot * (kStackCapacity + 1);
constexpr int kHomeCount = 256;
static_assert(kHomesOffset + kSlot * kHomeCount <= 48 << 10, "the workspace holds it all");

enum class Place : uint8_t {
    Known,     // `value`, from the translation
    Lazy,      // the load of the row `value` (an opcode), made where it is read
    Computed,  // in the register or slot of its stack position (the accumulator: register 0)
    Home,      // in home `home`
};

struct VValue {
    Place place = Place::Known;
    int32_t value = 0;
    int number = -1;  // the value number of a value known only at run time
    int home = -1;
    Range range = kFullRange;
};

// What a pass knows of a computation it has met.
struct VComputation {
    int number;
    int home;  // -1: not kept
    Range range;
};

struct VectorPlan {
    bool counting = true;
    // Found by the count pass.
    std::map<Key, int> occurrences;
    std::map<Key, int> numbers;   // the value number of every computation
    std::vector<Key> invariants;  // row invariants, in the order met
};

// Which of the step's shared values the programs read (computed once per step).
struct StepValues {
    bool polarM = false;
    bool polarD = false;
    bool window = false;
    bool gathers = false;  // src or rad: gathers by offset, with the row step in every lane
    // The coefficients whose window sums the step holds, once a cnv has made them.
    bool windowSummed = false;
    std::array<int32_t, 9> summedCoefficients{};
};

class VectorTranslator : public VectorAssembler {
  public:
    VectorTranslator(uint8_t* buffer, size_t capacity, int lanes, const FoldedValues& folded,
                     const VectorPlan& plan);

    const FoldedValues f;
    const VectorPlan& plan;
    int32_t channel = 0;        // of the program being translated
    int32_t drawsPerPixel = 0;  // of the whole pixel
    int32_t drawsBefore = 0;    // raw values the pixel took before the next rnd
    StepValues step;

    // ---- The machine's stack.
    VValue acc;
    int depth = 0;
    std::array<VValue, kStackCapacity + 1> stack{};

    // ---- The pass's findings.
    std::map<Key, VComputation> computations;
    std::map<Key, int> occurrences;
    std::vector<Key> invariants;
    std::vector<char> invariantNumbers;   // by value number
    std::map<int, VComputation> hoisted;  // row invariants by value number
    int homesUsed = 0;
    int nextNumber = 0;

    bool counting() const { return plan.counting; }

    // ---- Places.
    Address homeMemory(int home) const { return ptr[kWork + kHomesOffset + kSlot * home]; }
    Address slotMemory(int i) const { return ptr[kWork + kSlotsOffset + kSlot * i]; }
    static bool inRegister(int i) { return i >= 1 && i <= kStackRegisters; }
    // The value of `v`, which lies at stack position `position` (-1: the accumulator), as an
    // operand: a register or aligned memory. Lazy bytes are made into `temp`.
    struct Source {
        bool isRegister;
        Xmm reg;
        Address mem;
        const Operand& operand() const {
            return isRegister ? static_cast<const Operand&>(reg) : static_cast<const Operand&>(mem);
        }
    };
    Source sourceOf(const VValue& v, int position, const Xmm& temp);
    // r = the value of v at its position.
    void loadValue(const Xmm& r, const VValue& v, int position);
    void loadSlot(const Xmm& r, int i) { loadValue(r, stack[i], i); }
    // The accumulator into register 0; it is then Computed.
    void accToReg();
    // The accumulator is now what the code left in register 0.
    void accComputed(Range range = kFullRange) {
        acc = {Place::Computed, 0, -1, -1, range};
        if (range.lo > range.hi) acc.range = kFullRange;
    }
    void setAcc(int32_t v) { acc = {Place::Known, v, -1, -1, {v, v}}; }
    // A value row: the accumulator goes onto the stack.
    void pushAcc();
    bool argumentsKnown(int n) const;
    // Runs an instruction of n known operands on a state that holds only the folded values.
    void foldArguments(uint8_t op, int n, int32_t operand);

  private:
    std::unique_ptr<FilterState> foldState;
};

// Makes the code of one instruction; false when it has no vector form on this frame.
using VectorEmitter = bool (*)(VectorTranslator& t, int32_t operand);
using VectorEmitterTable = std::array<VectorEmitter, 256>;
extern const VectorEmitterTable kVectorEmitters;

}  // namespace x86::vec
