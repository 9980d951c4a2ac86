// x86-64 code for decoded channel programs: one emitter per instruction, in a table indexed like
// the interpreter's handlers. The accumulator lives in eax and the stack in registers and the
// native frame; values known while translating (literals, folded state) travel as immediates,
// and whatever depends on them alone is computed by the interpreter itself during translation.
#include "ops/native/x86_translator.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "ops/functions.h"
#include "ops/native/division.h"
#include "ops/native/emitters.h"
#include "ops/native/translator.h"
#include "ops/polar.h"
#include "ops/random.h"
#include "ops/sampling.h"

namespace x86 {

constexpr bool singleLoadRow(uint8_t op) {
    const Op o = static_cast<Op>(op);
    return o == Op::VarX || o == Op::VarY || (o >= Op::SrcA0 && o <= Op::SrcC1);
}

void Translator::body(const DecodedProgram& program, int32_t programChannel) {
    channel = programChannel;
    acc = {true, 0};  // the interpreter starts every run with 0
    depth = 0;
    for (int pc = 0; pc < program.count; ++pc) {
        const uint8_t op = program.op[pc];
        Key key;
        int inputs = 0;
        const bool canShare = shareable(op, program.operand[pc], key, inputs);
        if (canShare && reuse(key, inputs)) continue;
        // Every emitter finds an unknown accumulator in eax, except a value row's, which only
        // pushes it (and a kept value stays in its home).
        const bool valueRow = op < kOpCount && kOperations[op].stack.kind == StackKind::Value;
        if (!acc.known && !valueRow) accToEax();
        kScalarEmitters[op](*this, program.operand[pc]);
        // A load that another row left as its result (x + 0) counts as read: only a value
        // dropped straight from its load is left out.
        if (!singleLoadRow(op)) acc.load = -1;
        if (canShare) keep(key);
        if (op == code(Op::Epilog) || op == code(Op::Error)) {
            return;
        }
    }
}

// Operations whose result depends on nothing but their operands and what stays fixed while a
// pixel is computed: the same operation on the same values gives the same result wherever it
// occurs in the pixel's programs. Not the cells, the random generator or anything that writes.
constexpr bool sameWithinPixel(Op op) {
    switch (op) {
        case Op::VarX:
        case Op::VarY:
        case Op::VarT:
        case Op::SrcA0:
        case Op::SrcR0:
        case Op::SrcG0:
        case Op::SrcB0:
        case Op::SrcC0:
        case Op::SrcA1:
        case Op::SrcR1:
        case Op::SrcG1:
        case Op::SrcB1:
        case Op::SrcC1:
        case Op::PolarD:
        case Op::PolarM:
        case Op::LumaI0:
        case Op::ChromaU0:
        case Op::ChromaV0:
        case Op::LumaI1:
        case Op::ChromaU1:
        case Op::ChromaV1:
        case Op::Negate:
        case Op::OpNot:
        case Op::OpCompl:
        case Op::FnAbs:
        case Op::FnCtl:
        case Op::FnSqr:
        case Op::FnTan:
        case Op::FnSin:
        case Op::FnCos:
        case Op::FnMin:
        case Op::FnMax:
        case Op::FnDif:
        case Op::FnMap:
        case Op::FnC2m:
        case Op::FnC2d:
        case Op::FnR2y:
        case Op::FnR2x:
        case Op::FnAdd:
        case Op::FnSub:
        case Op::FnVal:
        case Op::FnMix:
        case Op::FnScl:
        case Op::FnSrc0:
        case Op::FnSrc1:
        case Op::FnRad0:
        case Op::FnRad1:
        case Op::FnCnv0:
        case Op::FnCnv1:
        case Op::OpAdd:
        case Op::OpSub:
        case Op::OpMul:
        case Op::OpDiv:
        case Op::OpMod:
        case Op::OpLogAnd:
        case Op::OpLogOr:
        case Op::OpAnd:
        case Op::OpOr:
        case Op::OpXor:
        case Op::OpShl:
        case Op::OpShr:
        case Op::OpEq:
        case Op::OpNe:
        case Op::OpLt:
        case Op::OpLe:
        case Op::OpGt:
        case Op::OpGe:
            return true;
        default:
            return false;
    }
}

// The operation behind each fused form.
constexpr std::array<uint8_t, 256> kFusedBase = [] {
    std::array<uint8_t, 256> base{};
    for (int op = 1; op < kOpCount; ++op) {
        if (kFusedForm[op] != 0) base[kFusedForm[op]] = static_cast<uint8_t>(op);
    }
    return base;
}();

// The key of the computation at hand: the instruction, its literal, the channel where the
// instruction reads it, and each operand as a constant or a value number.
bool Translator::shareable(uint8_t op, int32_t operand, Key& key, int& inputs) const {
    const bool fused = op >= kOpCount;
    const Op base = static_cast<Op>(fused ? kFusedBase[op] : op);
    if (base == Op::None || !sameWithinPixel(base)) return false;
    const StackEffect effect = kOperations[static_cast<int>(base)].stack;
    // A fused form's right operand is its literal: the accumulator is its only operand.
    inputs = effect.kind == StackKind::Value ? 0 : fused ? 1 : 1 + effect.pops;
    const bool readsChannel =
        base == Op::SrcC0 || base == Op::SrcC1 || base == Op::FnCnv0 || base == Op::FnCnv1;
    key = {op, fused ? operand : 0, readsChannel ? channel : 0};
    for (int i = 0; i < inputs; ++i) {
        const Value& v = i == 0 ? acc : stack[depth - i];
        if (!v.known && v.number < 0) return false;
        key.push_back(v.known ? 0 : 1);
        key.push_back(v.known ? v.value : v.number);
    }
    return true;
}

// A computation already kept in a home: its operands are dropped and the home read instead.
bool Translator::reuse(const Key& key, int inputs) {
    if (counting) return false;
    const auto found = shared.find(key);
    if (found == shared.end() || found->second.home < 0) return false;
    if (inputs == 0) {
        pushAcc();
    } else {
        for (int i = 0; i < inputs; ++i) {
            const Value& v = i == 0 ? acc : stack[depth - i];
            if (v.load >= 0) deadLoads.insert(v.load);
        }
        depth -= inputs - 1;
    }
    acc = {false, 0, found->second.number, found->second.home};
    accLoaded = false;
    range = found->second.range;
    return true;
}

// After a computation: its result gets a value number, and a home when it occurs again.
void Translator::keep(const Key& key) {
    if (acc.known) return;
    int number = static_cast<int>(shared.size());
    if (firstPass != nullptr) {
        const auto first = firstPass->find(key);
        number = first != firstPass->end() ? first->second.number : 1000000 + number;
    }
    auto [entry, added] = shared.try_emplace(key, Shared{number, -1, range});
    acc.number = entry->second.number;
    if (counting) {
        if (added) {
            entry->second.rowInvariant = isRowInvariant(key);
            invariantNumbers.resize(static_cast<size_t>(number) + 1, 0);
            invariantNumbers[static_cast<size_t>(number)] = entry->second.rowInvariant ? 1 : 0;
            if (entry->second.rowInvariant) rowInvariants.push_back(key);
        }
        ++occurrences[key];
        return;
    }
    // x, y, t and the source bytes are single loads: numbered, as operands of other keys, but a
    // home would cost as much as reading them again.
    const Op op = static_cast<Op>(key[0]);
    const bool singleLoad =
        op == Op::VarX || op == Op::VarY || op == Op::VarT || (op >= Op::SrcA0 && op <= Op::SrcC1);
    const auto count = occurrences.find(key);
    if (added && !singleLoad && count != occurrences.end() && homesUsed < kHomes) {
        entry->second.home = homesUsed++;
        homeKeys.push_back(&entry->first);
        // A home that no later instruction reads (its reuses all lie inside reused
        // computations) is not written.
        if (readBefore == nullptr || readBefore->count(key) != 0) {
            mov(homeMemory(entry->second.home), eax);
        }
        acc.home = entry->second.home;
    }
}

// In the row code: y and t, and what is computed from them and constants alone, except the
// window of cnv (it moves with the pixel).
bool Translator::isRowInvariant(const Key& key) const {
    if (!rowForm || key[0] < 0) return false;
    const uint8_t code = static_cast<uint8_t>(key[0]);
    const Op base = static_cast<Op>(code >= kOpCount ? kFusedBase[code] : code);
    if (base == Op::VarY || base == Op::VarT) return true;
    if (key.size() == 3 || base == Op::FnCnv0 || base == Op::FnCnv1) return false;
    for (size_t i = 3; i + 1 < key.size(); i += 2) {
        if (key[i] == 0) continue;
        const auto n = static_cast<size_t>(key[i + 1]);
        if (n >= invariantNumbers.size() || invariantNumbers[n] == 0) return false;
    }
    return true;
}

// Computes the row's invariant values into homes, each from constants and the homes of earlier
// ones, by the emitter of its instruction on a stack set up from its key.
void Translator::hoistRowInvariants(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (homesUsed >= kHomes) break;
        const auto first = firstPass->find(key);
        if (first == firstPass->end()) continue;
        const int inputs = static_cast<int>(key.size() - 3) / 2;
        depth = inputs > 0 ? inputs - 1 : 0;
        bool ready = true;
        for (int k = 0; k < inputs && ready; ++k) {
            const int64_t kind = key[static_cast<size_t>(3 + 2 * k)];
            const int64_t value = key[static_cast<size_t>(4 + 2 * k)];
            Value v{true, static_cast<int32_t>(value)};
            if (kind != 0) {
                const auto home = homeOfNumber.find(static_cast<int>(value));
                ready = home != homeOfNumber.end();
                v = {false, 0, static_cast<int>(value), ready ? home->second : -1};
            }
            if (k == 0) {
                acc = v;
            } else {
                stack[static_cast<size_t>(depth - k)] = v;
            }
        }
        if (!ready) continue;  // computed in the loop as everything else
        if (inputs == 0) acc = {true, 0};
        accLoaded = acc.known;
        range = kFullRange;
        if (!acc.known) accToEax();
        const uint8_t code = static_cast<uint8_t>(key[0]);
        kScalarEmitters[code](*this, static_cast<int32_t>(key[1]));
        const int home = homesUsed++;
        if (acc.known) {
            mov(homeMemory(home), acc.value);
        } else {
            accToEax();
            mov(homeMemory(home), eax);
        }
        const Range kept = acc.known ? Range{acc.value, acc.value} : range;
        auto entry = shared.insert_or_assign(key, Shared{first->second.number, home, kept, true});
        homeKeys.push_back(&entry.first->first);
        homeOfNumber[first->second.number] = home;
    }
    depth = 0;
    acc = {true, 0};
    accLoaded = true;
}

// Does the program call a helper that reads the channel from the state?
bool readsStateChannel(const DecodedProgram& program) {
    for (int pc = 0; pc < program.count; ++pc) {
        const Op op = static_cast<Op>(program.op[pc]);
        if (op == Op::FnCnv0 || op == Op::FnCnv1) return true;
    }
    return false;
}

size_t finish(Translator& t) {
    if (Xbyak::GetError() != 0 || t.hasUndefinedLabel()) return 0;
    return t.getSize();
}

// Translates three times: to count the computations that repeat; to find which of the kept ones
// are read again (an inner one of a reused computation never is); to write the code, which stores
// only those.
template <typename Emit>
size_t translateThrice(uint8_t* buffer, size_t capacity, const FoldedValues& folded, Emit emit) {
    std::vector<uint8_t> scratch(capacity);
    std::map<Translator::Key, int> repeated, read;
    std::set<int> dead;
    std::map<Translator::Key, Translator::Shared> numbered;
    std::vector<Translator::Key> invariants;
    bool columnNeeded = true;
    {
        Xbyak::ClearError();
        Translator t(scratch.data(), capacity, folded);
        t.counting = true;
        emit(t);
        if (finish(t) == 0) return 0;
        for (const auto& [key, count] : t.occurrences) {
            if (count > 1) repeated.emplace(key, count);
        }
        numbered = std::move(t.shared);
        invariants = std::move(t.rowInvariants);
        columnNeeded = t.columnRead;
    }
    {
        Xbyak::ClearError();
        Translator t(scratch.data(), capacity, folded);
        t.occurrences = repeated;
        t.firstPass = &numbered;
        t.hoisted = &invariants;
        t.columnNeeded = columnNeeded;
        emit(t);
        if (finish(t) == 0) return 0;
        read = std::move(t.reused);
        dead = std::move(t.deadLoads);
    }
    Xbyak::ClearError();
    Translator t(buffer, capacity, folded);
    t.occurrences = std::move(repeated);
    t.readBefore = &read;
    t.deadBefore = &dead;
    t.firstPass = &numbered;
    t.hoisted = &invariants;
    t.columnNeeded = columnNeeded;
    emit(t);
    // The loads left out must be the ones this pass drops too: else interpret.
    if (t.deadLoads != dead) return 0;
    return finish(t);
}

void emitRow(Translator& t, const DecodedProgram (&programs)[4], bool single,
             const FoldedValues& folded) {
    t.rowForm = true;
    enterRow(t);
    for (int c = single ? 3 : 0; c < 4; ++c) t.findPixelValues(programs[c]);
    Label loop, done;
    t.test(kRowCount, kRowCount);
    t.jle(done, kNear);
    // When no code reads the column, it moves to the end of the row at once (the count is
    // below 2^31, and the sum wraps as the step by step one would).
    if (!t.columnNeeded) t.add(dword[kState + kColumn], edx);
    if (t.firstPass != nullptr) t.hoistRowInvariants(*t.hoisted);
    emitWidePixels(t, programs, single, loop, done);
    t.align(64);  // the pixel loop starts on a cache line of its own
    t.L(loop);
    t.windowSummed = false;
    emitPixelValues(t);
    for (int c = single ? 3 : 0; c < 4; ++c) {
        const int32_t channel = single ? folded.channelMin : c;
        if (readsStateChannel(programs[c])) t.mov(dword[kState + kChannel], channel);
        t.body(programs[c], channel);
        if (!t.acc.known) t.accToEax();
        if (t.acc.known) {
            const int32_t v = t.acc.value;
            const uint8_t stored = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            if (single) {
                t.mov(dword[kDst], stored * 0x01010101u);
            } else {
                t.mov(byte[kDst + c], stored);
            }
            continue;
        }
        if (!t.accIsByte()) {
            t.xor_(ecx, ecx);
            t.test(eax, eax);
            t.cmovs(eax, ecx);
            t.mov(ecx, 255);
            t.cmp(eax, ecx);
            t.cmovg(eax, ecx);
        }
        if (single) {
            t.imul(eax, eax, 0x01010101);
            t.mov(dword[kDst], eax);
        } else {
            t.mov(byte[kDst + c], al);
        }
    }
    if (t.columnNeeded) t.add(dword[kState + kColumn], 1);
    t.add(kSrc, 4);
    t.add(kDst, pointerAt(kSp + kStepOffset));
    testRowEnd(t);
    t.jnz(loop, Xbyak::CodeGenerator::T_NEAR);
    t.L(done);
    t.mov(pointerAt(kState + kSrcPixel), kSrc);
    leaveFunction(t);
}

void emitProgram(Translator& t, const DecodedProgram& program, const FoldedValues& folded) {
    enterFunction(t);
    t.mov(kSrc, pointerAt(kState + kSrcPixel));
    t.findPixelValues(program);
    emitPixelValues(t);
    t.body(program, folded.channel);
    t.accToEax();
    leaveFunction(t);
}

}  // namespace x86

size_t translateRow(const DecodedProgram (&programs)[4], bool single, const FoldedValues& folded,
                    uint8_t* buffer, size_t capacity) {
    if (folded.channelMin != 0 || folded.channelMax != 4) return 0;
    return x86::translateThrice(buffer, capacity, folded, [&](x86::Translator& t) {
        x86::emitRow(t, programs, single, folded);
    });
}

size_t translateProgram(const DecodedProgram& program, const FoldedValues& folded, uint8_t* buffer,
                        size_t capacity) {
    return x86::translateThrice(buffer, capacity, folded,
                                [&](x86::Translator& t) { x86::emitProgram(t, program, folded); });
}
