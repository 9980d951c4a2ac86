// Value numbering, homes and row invariants of vector code.
#include "ops/native/vector_sharing.h"

#include <array>

namespace x86::vec {
namespace {

// Operations whose result depends on nothing but their operands and what stays fixed while a
// step is computed. The cells are among those: vector code runs only programs without `put`.
// clang-format off
constexpr Op kSameWithinStep[] = {
    Op::VarX, Op::VarY, Op::VarT,
    Op::SrcA0, Op::SrcR0, Op::SrcG0, Op::SrcB0, Op::SrcC0,
    Op::SrcA1, Op::SrcR1, Op::SrcG1, Op::SrcB1, Op::SrcC1,
    Op::PolarD, Op::PolarM,
    Op::LumaI0, Op::ChromaU0, Op::ChromaV0, Op::LumaI1, Op::ChromaU1, Op::ChromaV1,
    Op::Negate, Op::OpNot, Op::OpCompl,
    Op::FnAbs, Op::FnCtl, Op::FnSqr, Op::FnGet, Op::FnTan, Op::FnSin, Op::FnCos,
    Op::FnMin, Op::FnMax, Op::FnDif, Op::FnMap,
    Op::FnC2m, Op::FnC2d, Op::FnR2y, Op::FnR2x,
    Op::FnAdd, Op::FnSub, Op::FnVal, Op::FnMix,
    Op::FnSrc0, Op::FnSrc1, Op::FnRad0, Op::FnRad1, Op::FnCnv0, Op::FnCnv1,
    Op::OpAdd, Op::OpSub, Op::OpMul, Op::OpDiv, Op::OpMod, Op::OpLogAnd, Op::OpLogOr,
    Op::OpAnd, Op::OpOr, Op::OpXor, Op::OpShl, Op::OpShr,
    Op::OpEq, Op::OpNe, Op::OpLt, Op::OpLe, Op::OpGt, Op::OpGe,
};
// What differs from lane to lane: never a row invariant, whatever its operands.
constexpr Op kPixelReads[] = {
    Op::VarX,
    Op::SrcA0, Op::SrcR0, Op::SrcG0, Op::SrcB0, Op::SrcC0,
    Op::SrcA1, Op::SrcR1, Op::SrcG1, Op::SrcB1, Op::SrcC1,
    Op::PolarD, Op::PolarM,
    Op::LumaI0, Op::ChromaU0, Op::ChromaV0, Op::LumaI1, Op::ChromaU1, Op::ChromaV1,
    Op::FnCnv0, Op::FnCnv1,
};
// clang-format on

template <size_t n>
constexpr std::array<bool, kOpCount> opSet(const Op (&ops)[n]) {
    // Turns a list of operations into a table indexed by opcode, so that a membership test is one
    // array read. Operations not in the list stay false.
    std::array<bool, kOpCount> set{};
    for (Op op : ops) set[static_cast<int>(op)] = true;
    return set;
}
// Both tables are indexed by the base operation, so a fused form is classed like its plain one.
// FnSrc0, FnSrc1, FnRad0 and FnRad1 are in the first table but not in the second: their results
// can be row invariants when all their operands are.
constexpr auto kShareable = opSet(kSameWithinStep);
constexpr auto kReadsPixel = opSet(kPixelReads);

// Decides from the key, whose operands start at index 3 as pairs of kind and value. VarY and VarT
// are invariant in themselves; any other operation without operands is not. Otherwise each operand
// must be a constant or carry a number already marked in invariantNumbers, which works because an
// operand passes through keepVector before the computation that uses it.
bool isInvariant(const VectorTranslator& t, const Key& key) {
    const Op base = baseOperation(key[0]);
    if (base == Op::VarY || base == Op::VarT) return true;
    if (kReadsPixel[static_cast<int>(base)] || key.size() == 3) return false;
    for (size_t i = 3; i + 1 < key.size(); i += 2) {
        if (key[i] == 0) continue;
        const auto n = static_cast<size_t>(key[i + 1]);
        if (n >= t.invariantNumbers.size() || t.invariantNumbers[n] == 0) return false;
    }
    return true;
}

}  // namespace

// The key holds the raw opcode, the fused operand, the channel, then a pair for each input: the
// accumulator first, then the stack from the top down. With the constant 5 in the accumulator and
// value number 7 below it, a plain binary operation gets {op, 0, 0, 0, 5, 1, 7}.
bool vectorKey(const VectorTranslator& t, uint8_t op, int32_t operand, Key& key, int& inputs) {
    const bool fused = op >= kOpCount;
    const Op base = baseOperation(op);
    if (base == Op::None || !kShareable[static_cast<int>(base)]) return false;
    const StackEffect effect = kOperations[static_cast<int>(base)].stack;
    inputs = effect.kind == StackKind::Value ? 0 : fused ? 1 : 1 + effect.pops;
    // Only these operations put the channel in the key. For the others the field is 0, so the same
    // computation in two channels' programs has one key and can be shared between them.
    const bool readsChannel =
        base == Op::SrcC0 || base == Op::SrcC1 || base == Op::FnCnv0 || base == Op::FnCnv1;
    key = {op, fused ? operand : 0, readsChannel ? t.channel : 0};
    for (int i = 0; i < inputs; ++i) {
        const VValue& v = i == 0 ? t.acc : t.stack[static_cast<size_t>(t.depth - i)];
        const bool known = v.place == Place::Known;
        // Without a number, nothing shows that the operand equals one met before, so the
        // computation gets no key.
        if (!known && v.number < 0) return false;
        // The kind keeps the constant 5 apart from value number 5.
        key.push_back(known ? 0 : 1);
        key.push_back(known ? v.value : v.number);
    }
    return true;
}

bool reuseVector(VectorTranslator& t, const Key& key, int inputs) {
    if (t.counting()) return false;
    const auto found = t.computations.find(key);
    // An entry whose home is -1 was numbered but not stored, so it must be computed again.
    if (found == t.computations.end() || found->second.home < 0) return false;
    // The stack must end up as if the instruction had run: a value row pushes the old accumulator
    // before it is replaced, while two inputs, for example, take one entry off the stack.
    if (inputs == 0) {
        t.pushAcc();
    } else {
        t.depth -= inputs - 1;
    }
    t.acc = {Place::Home, 0, found->second.number, found->second.home, found->second.range};
    return true;
}

void keepVector(VectorTranslator& t, const Key& key) {
    // A constant needs neither number nor home, since keys hold its value itself.
    if (t.acc.place == Place::Known) return;
    int number = t.nextNumber++;
    // The write pass takes over the count pass's numbers, because the plan's keys contain operand
    // numbers and would not be found under others. The large offset sets a computation that the
    // plan lacks apart from the planned ones.
    if (!t.counting()) {
        const auto first = t.plan.numbers.find(key);
        number = first != t.plan.numbers.end() ? first->second : 1000000 + number;
    }
    // A key met again keeps its first entry, and the accumulator takes that entry's number. Equal
    // operands thus give equal keys to the computations built on them.
    auto [entry, added] = t.computations.try_emplace(key, VComputation{number, -1, t.acc.range});
    t.acc.number = entry->second.number;
    if (t.counting()) {
        if (added) {
            const bool invariant = isInvariant(t, key);
            const auto n = static_cast<size_t>(number);
            // A key met again draws a number that stays unused, so numbers can skip; the gaps are
            // filled with 0, not invariant.
            if (t.invariantNumbers.size() <= n) t.invariantNumbers.resize(n + 1, 0);
            t.invariantNumbers[n] = invariant ? 1 : 0;
            if (invariant) t.invariants.push_back(key);
        }
        ++t.occurrences[key];
        return;
    }
    // Lazy loads cost no more than a home: they are loaded again.
    const auto seen = t.plan.occurrences.find(key);
    // Only the first meeting can assign a home, and only if the count pass met the key more than
    // once. The result also stays in register 0; the home is a copy for later readers.
    if (added && t.acc.place == Place::Computed && seen != t.plan.occurrences.end() &&
        seen->second > 1 && t.homesUsed < kHomeCount) {
        entry->second.home = t.homesUsed++;
        t.vstore(t.homeMemory(entry->second.home), t.accReg());
    }
}

bool hoistVectorInvariants(VectorTranslator& t) {
    for (const Key& key : t.plan.invariants) {
        // These homes come out of the same kHomeCount that keepVector draws on afterwards.
        if (t.homesUsed >= kHomeCount) break;
        const auto first = t.plan.numbers.find(key);
        if (first == t.plan.numbers.end()) continue;
        // Rebuilds the stack as vectorKey read it. A key of 7 fields has (7 - 3) / 2 = 2 inputs,
        // so the depth is 1, the first input goes into acc and the second into stack[0].
        const int inputs = static_cast<int>(key.size() - 3) / 2;
        t.depth = inputs > 0 ? inputs - 1 : 0;
        t.acc = {};
        bool ready = true;
        for (int k = 0; k < inputs && ready; ++k) {
            const int64_t kind = key[static_cast<size_t>(3 + 2 * k)];
            const int64_t value = key[static_cast<size_t>(4 + 2 * k)];
            VValue v{Place::Known,
                     static_cast<int32_t>(value),
                     -1,
                     -1,
                     {static_cast<int32_t>(value), static_cast<int32_t>(value)}};
            // A numbered operand must already lie in a home from an earlier turn of this loop; the
            // plan lists operands before their users.
            if (kind != 0) {
                const auto hoisted = t.hoisted.find(static_cast<int>(value));
                ready = hoisted != t.hoisted.end();
                if (ready) {
                    v = {Place::Home, 0, hoisted->second.number, hoisted->second.home,
                         hoisted->second.range};
                }
            }
            if (k == 0) {
                t.acc = v;
            } else {
                t.stack[static_cast<size_t>(t.depth - k)] = v;
            }
        }
        if (!ready) continue;  // computed in the loop as everything else
        t.channel = static_cast<int32_t>(key[2]);
        if (!kVectorEmitters[static_cast<uint8_t>(key[0])](t, static_cast<int32_t>(key[1]))) {
            return false;
        }
        // The emitter may leave a result that is not in register 0, which is what the store below
        // writes.
        t.accToReg();
        const int home = t.homesUsed++;
        t.vstore(t.homeMemory(home), t.accReg());
        const VComputation kept{first->second, home, t.acc.range};
        // The first map lets reuseVector find the value by its key; the second lets later
        // invariants in this loop find it by its number.
        t.computations.insert_or_assign(key, kept);
        t.hoisted.emplace(first->second, kept);
    }
    // Drops the rebuilt operands, so that translation goes on with an empty stack and an
    // accumulator of 0.
    t.depth = 0;
    t.acc = {};
    return true;
}

}  // namespace x86::vec
