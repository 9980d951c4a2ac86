// Value numbering, homes and row invariants: which computations a pixel's code shares, where it
// keeps them, and which the row code computes before its pixel loop.
#include "ops/native/value_sharing.h"

#include <array>

#include "ops/native/emitters.h"

namespace x86 {
namespace {

// Operations whose result depends on nothing but their operands and what stays fixed while a
// pixel is computed: the same operation on the same values gives the same result wherever it
// occurs in the pixel's programs. Not the cells, the random generator or anything that writes.
// clang-format off
constexpr Op kSameWithinPixel[] = {
    Op::VarX, Op::VarY, Op::VarT,
    Op::SrcA0, Op::SrcR0, Op::SrcG0, Op::SrcB0, Op::SrcC0,
    Op::SrcA1, Op::SrcR1, Op::SrcG1, Op::SrcB1, Op::SrcC1,
    Op::PolarD, Op::PolarM,
    Op::LumaI0, Op::ChromaU0, Op::ChromaV0, Op::LumaI1, Op::ChromaU1, Op::ChromaV1,
    Op::Negate, Op::OpNot, Op::OpCompl,
    Op::FnAbs, Op::FnCtl, Op::FnSqr, Op::FnTan, Op::FnSin, Op::FnCos,
    Op::FnMin, Op::FnMax, Op::FnDif, Op::FnMap,
    Op::FnC2m, Op::FnC2d, Op::FnR2y, Op::FnR2x,
    Op::FnAdd, Op::FnSub, Op::FnVal, Op::FnMix, Op::FnScl,
    Op::FnSrc0, Op::FnSrc1, Op::FnRad0, Op::FnRad1, Op::FnCnv0, Op::FnCnv1,
    Op::OpAdd, Op::OpSub, Op::OpMul, Op::OpDiv, Op::OpMod, Op::OpLogAnd, Op::OpLogOr,
    Op::OpAnd, Op::OpOr, Op::OpXor, Op::OpShl, Op::OpShr,
    Op::OpEq, Op::OpNe, Op::OpLt, Op::OpLe, Op::OpGt, Op::OpGe,
};
// clang-format on

constexpr std::array<bool, kOpCount> kShareable = [] {
    std::array<bool, kOpCount> shareable{};
    for (Op op : kSameWithinPixel) shareable[static_cast<int>(op)] = true;
    return shareable;
}();

// x, y, t and the source bytes: numbered, as operands of other keys, but a home would cost as
// much as reading them again.
bool isSingleLoad(Op op) {
    return op == Op::VarX || op == Op::VarY || op == Op::VarT ||
           (op >= Op::SrcA0 && op <= Op::SrcC1);
}

// In the row code: y and t, and what is computed from them and constants alone, except the
// window of cnv (it moves with the pixel).
bool isRowInvariant(const Translator& t, const Key& key) {
    if (!t.rowForm || key[0] < 0) return false;
    const uint8_t code = static_cast<uint8_t>(key[0]);
    const Op base = baseOperation(code);
    if (base == Op::VarY || base == Op::VarT) return true;
    if (key.size() == 3 || base == Op::FnCnv0 || base == Op::FnCnv1) return false;
    const std::vector<char>& invariant = t.pass.invariantNumbers;
    for (size_t i = 3; i + 1 < key.size(); i += 2) {
        if (key[i] == 0) continue;
        const auto n = static_cast<size_t>(key[i + 1]);
        if (n >= invariant.size() || invariant[n] == 0) return false;
    }
    return true;
}

// The count pass numbers every computation in the order met and notes the row invariants; the
// later passes keep its numbers, so that their keys stay the same.
void countComputation(Translator& t, const Key& key, Computation& computation, bool added) {
    PassState& p = t.pass;
    if (added) {
        computation.rowInvariant = isRowInvariant(t, key);
        const auto n = static_cast<size_t>(computation.number);
        p.invariantNumbers.resize(n + 1, 0);
        p.invariantNumbers[n] = computation.rowInvariant ? 1 : 0;
        if (computation.rowInvariant) p.rowInvariants.push_back(key);
    }
    ++p.occurrences[key];
}

}  // namespace

bool computationKey(const Translator& t, uint8_t op, int32_t operand, Key& key, int& inputs) {
    const bool fused = op >= kOpCount;
    const Op base = baseOperation(op);
    if (base == Op::None || !kShareable[static_cast<int>(base)]) return false;
    const StackEffect effect = kOperations[static_cast<int>(base)].stack;
    // A fused form's right operand is its literal: the accumulator is its only operand.
    inputs = effect.kind == StackKind::Value ? 0 : fused ? 1 : 1 + effect.pops;
    const bool readsChannel =
        base == Op::SrcC0 || base == Op::SrcC1 || base == Op::FnCnv0 || base == Op::FnCnv1;
    key = {op, fused ? operand : 0, readsChannel ? t.channel : 0};
    for (int i = 0; i < inputs; ++i) {
        const Value& v = i == 0 ? t.acc : t.stack[t.depth - i];
        if (!v.known && v.number < 0) return false;
        key.push_back(v.known ? 0 : 1);
        key.push_back(v.known ? v.value : v.number);
    }
    return true;
}

bool reuseComputation(Translator& t, const Key& key, int inputs) {
    if (t.plan.counting()) return false;
    const auto found = t.pass.computations.find(key);
    if (found == t.pass.computations.end() || found->second.home < 0) return false;
    if (inputs == 0) {
        t.pushAcc();
    } else {
        for (int i = 0; i < inputs; ++i) {
            const Value& v = i == 0 ? t.acc : t.stack[t.depth - i];
            if (v.load >= 0) t.pass.deadLoads.insert(v.load);
        }
        t.depth -= inputs - 1;
    }
    t.acc = {false, 0, found->second.number, found->second.home};
    t.accLoaded = false;
    t.range = found->second.range;
    return true;
}

void keepComputation(Translator& t, const Key& key) {
    if (t.acc.known) return;
    PassState& p = t.pass;
    int number = static_cast<int>(p.computations.size());
    if (!t.plan.counting()) {
        const auto first = t.plan.numbering.find(key);
        number = first != t.plan.numbering.end() ? first->second.number : 1000000 + number;
    }
    auto [entry, added] = p.computations.try_emplace(key, Computation{number, -1, t.range});
    t.acc.number = entry->second.number;
    if (t.plan.counting()) {
        countComputation(t, key, entry->second, added);
        return;
    }
    if (added && !isSingleLoad(static_cast<Op>(key[0])) && t.plan.repeated.count(key) != 0 &&
        p.homesUsed < kHomes) {
        entry->second.home = p.homesUsed++;
        p.homeKeys.push_back(&entry->first);
        // A home that no later instruction reads (its reuses all lie inside reused
        // computations) is not written.
        if (t.plan.homeRead(key)) t.mov(t.homeMemory(entry->second.home), eax);
        t.acc.home = entry->second.home;
    }
}

// Each invariant is computed from constants and the homes of earlier ones, by the emitter of its
// instruction on a stack set up from its key.
void hoistRowInvariants(Translator& t) {
    PassState& p = t.pass;
    for (const Key& key : t.plan.rowInvariants) {
        if (p.homesUsed >= kHomes) break;
        const auto first = t.plan.numbering.find(key);
        if (first == t.plan.numbering.end()) continue;
        const int inputs = static_cast<int>(key.size() - 3) / 2;
        t.depth = inputs > 0 ? inputs - 1 : 0;
        bool ready = true;
        for (int k = 0; k < inputs && ready; ++k) {
            const int64_t kind = key[static_cast<size_t>(3 + 2 * k)];
            const int64_t value = key[static_cast<size_t>(4 + 2 * k)];
            Value v{true, static_cast<int32_t>(value)};
            if (kind != 0) {
                const auto home = p.homeOfNumber.find(static_cast<int>(value));
                ready = home != p.homeOfNumber.end();
                v = {false, 0, static_cast<int>(value), ready ? home->second : -1};
            }
            if (k == 0) {
                t.acc = v;
            } else {
                t.stack[static_cast<size_t>(t.depth - k)] = v;
            }
        }
        if (!ready) continue;  // computed in the loop as everything else
        if (inputs == 0) t.acc = {true, 0};
        t.accLoaded = t.acc.known;
        t.range = kFullRange;
        if (!t.acc.known) t.accToEax();
        kScalarEmitters[static_cast<uint8_t>(key[0])](t, static_cast<int32_t>(key[1]));
        const int home = p.homesUsed++;
        if (t.acc.known) {
            t.mov(t.homeMemory(home), t.acc.value);
        } else {
            t.accToEax();
            t.mov(t.homeMemory(home), eax);
        }
        const Range kept = t.accRange();
        const Computation hoisted{first->second.number, home, kept, true};
        const auto entry = p.computations.insert_or_assign(key, hoisted);
        p.homeKeys.push_back(&entry.first->first);
        p.homeOfNumber[first->second.number] = home;
        ++p.report.valuesHoisted;
    }
    t.depth = 0;
    t.acc = {true, 0};
    t.accLoaded = true;
}

bool addressKey(const Translator& t, int xSlot, int ySlot, Key& key) {
    key = {-1};  // no instruction has this code
    for (int i : {xSlot, ySlot}) {
        const Value& v = t.stack[static_cast<size_t>(i)];
        if (!v.known && v.number < 0) return false;
        key.push_back(v.known ? 0 : 1);
        key.push_back(v.known ? v.value : v.number);
    }
    return true;
}

int sharedAddress(Translator& t, const Key& key) {
    if (t.plan.counting()) return -1;
    const auto found = t.pass.addresses.find(key);
    if (found == t.pass.addresses.end()) return -1;
    ++t.pass.homesRead[key];
    return found->second;
}

int keepAddress(Translator& t, const Key& key) {
    PassState& p = t.pass;
    if (t.plan.counting()) {
        ++p.occurrences[key];
        return -1;
    }
    if (t.plan.repeated.count(key) == 0 || p.homesUsed + 2 > kHomes) return -1;
    const auto kept = p.addresses.emplace(key, p.homesUsed).first;
    p.homeKeys.push_back(&kept->first);  // both halves of the address
    p.homeKeys.push_back(&kept->first);
    const int home = p.homesUsed;
    p.homesUsed += 2;
    return t.plan.homeRead(key) ? home : -1;
}

}  // namespace x86
