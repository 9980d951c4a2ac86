// The row driver: walks decoded programs through the emitters, makes the row code (its entry,
// the row invariants, the pixel loop with each channel's clamp and store) and the code of one
// program, and runs the three passes that every translation takes.
#include "ops/native/x86_translator.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "ops/native/emitters.h"
#include "ops/native/translation_plan.h"
#include "ops/native/translator.h"
#include "ops/native/value_sharing.h"

namespace x86 {
namespace {

constexpr bool singleLoadRow(uint8_t op) {
    const Op o = static_cast<Op>(op);
    return o == Op::VarX || o == Op::VarY || (o >= Op::SrcA0 && o <= Op::SrcC1);
}

// Translates one program through a table of emitters; the result is left in acc (known or in
// eax).
void walkProgram(Translator& t, const EmitterTable& emitters, const DecodedProgram& program,
                 int32_t channel) {
    t.channel = channel;
    t.acc = {true, 0};  // the interpreter starts every run with 0
    t.depth = 0;
    for (int pc = 0; pc < program.count; ++pc) {
        const uint8_t op = program.op[pc];
        Key key;
        int inputs = 0;
        const bool canShare = computationKey(t, op, program.operand[pc], key, inputs);
        if (canShare && reuseComputation(t, key, inputs)) continue;
        // Every emitter finds an unknown accumulator in eax, except a value row's, which only
        // pushes it (and a kept value stays in its home).
        const bool valueRow = op < kOpCount && kOperations[op].stack.kind == StackKind::Value;
        if (!t.acc.known && !valueRow) t.accToEax();
        emitters[op](t, program.operand[pc]);
        // A load that another row left as its result (x + 0) counts as read: only a value
        // dropped straight from its load is left out.
        if (!singleLoadRow(op)) t.acc.load = -1;
        if (canShare) keepComputation(t, key);
        if (op == code(Op::Epilog) || op == code(Op::Error)) return;
    }
}

// Does the program call a helper that reads the channel from the state?
bool readsStateChannel(const DecodedProgram& program) {
    for (int pc = 0; pc < program.count; ++pc) {
        const Op op = static_cast<Op>(program.op[pc]);
        if (op == Op::FnCnv0 || op == Op::FnCnv1) return true;
    }
    return false;
}

// The program's result, clamped to 0..255, into channel c of the destination pixel (into all
// four for a single expression). A result proven to be a byte needs no clamp.
void storeResult(Translator& t, int c, bool single) {
    if (!t.acc.known) t.accToEax();
    if (t.acc.known) {
        const int32_t v = t.acc.value;
        const uint8_t stored = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        if (single) {
            t.mov(dword[kDst], stored * 0x01010101u);
        } else {
            t.mov(byte[kDst + c], stored);
        }
        return;
    }
    if (t.accIsByte()) {
        ++t.pass.report.clampsLeftOut;
    } else {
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

// One pixel's programs at `loop`, then the step to the next pixel, until the row is done.
void emitPixelLoop(Translator& t, const DecodedProgram (&programs)[4], bool single, Label& loop) {
    t.align(64);  // the pixel loop starts on a cache line of its own
    t.L(loop);
    t.pixel.windowSummed = false;
    emitPixelValues(t);
    for (int c = single ? 3 : 0; c < 4; ++c) {
        const int32_t channel = single ? t.f.channelMin : c;
        if (readsStateChannel(programs[c])) t.mov(dword[kState + kChannel], channel);
        walkProgram(t, kScalarEmitters, programs[c], channel);
        storeResult(t, c, single);
    }
    if (t.plan.columnRead) t.add(dword[kState + kColumn], 1);
    t.add(kSrc, 4);
    t.add(kDst, pointerAt(kSp + kStepOffset));
    testRowEnd(t);
    t.jnz(loop, kNear);
}

void emitRow(Translator& t, const DecodedProgram (&programs)[4], bool single) {
    t.rowForm = true;
    enterRow(t);
    for (int c = single ? 3 : 0; c < 4; ++c) t.findPixelValues(programs[c]);
    Label loop, done;
    t.test(kRowCount, kRowCount);
    t.jle(done, kNear);
    // When no code reads the column, it moves to the end of the row at once (the count is
    // below 2^31, and the sum wraps as the step by step one would).
    if (!t.plan.columnRead) t.add(dword[kState + kColumn], edx);
    if (!t.plan.counting()) hoistRowInvariants(t);
    emitWidePixels(t, programs, single, loop, done);
    emitPixelLoop(t, programs, single, loop);
    t.L(done);
    t.mov(pointerAt(kState + kSrcPixel), kSrc);
    leaveFunction(t);
}

void emitProgram(Translator& t, const DecodedProgram& program) {
    enterFunction(t);
    t.mov(kSrc, pointerAt(kState + kSrcPixel));
    t.findPixelValues(program);
    emitPixelValues(t);
    walkProgram(t, kScalarEmitters, program, t.f.channel);
    t.accToEax();
    leaveFunction(t);
}

// ---- The passes. Each makes the whole code, following the plan so far; the first two write
// into scratch memory and only add to the plan.
using EmitCode = std::function<void(Translator&)>;

size_t finish(Translator& t) {
    if (Xbyak::GetError() != 0 || t.hasUndefinedLabel()) return 0;
    return t.getSize();
}

// Counts the computations that repeat, numbers every value, lists the row invariants, and
// finds out whether any code reads the column.
bool countComputations(TranslationPlan& plan, std::vector<uint8_t>& scratch,
                       const FoldedValues& folded, const EmitCode& emit) {
    plan.pass = TranslationPlan::Pass::Count;
    Xbyak::ClearError();
    Translator t(scratch.data(), scratch.size(), folded, plan);
    emit(t);
    if (finish(t) == 0) return false;
    for (const auto& [key, count] : t.pass.occurrences) {
        if (count > 1) plan.repeated.emplace(key, count);
    }
    plan.numbering = std::move(t.pass.computations);
    plan.rowInvariants = std::move(t.pass.rowInvariants);
    plan.columnRead = t.pass.columnRead;
    return true;
}

// Keeps the repeated computations in homes and finds which homes are read again (an inner one
// of a reused computation never is) and which single loads are only dropped.
bool findReads(TranslationPlan& plan, std::vector<uint8_t>& scratch, const FoldedValues& folded,
               const EmitCode& emit) {
    plan.pass = TranslationPlan::Pass::FindReads;
    Xbyak::ClearError();
    Translator t(scratch.data(), scratch.size(), folded, plan);
    emit(t);
    if (finish(t) == 0) return false;
    plan.homesRead = std::move(t.pass.homesRead);
    plan.deadLoads = std::move(t.pass.deadLoads);
    return true;
}

TranslationReport reportOf(const PassState& pass) {
    TranslationReport report = pass.report;
    report.homesUsed = pass.homesUsed;
    report.homeReads = 0;
    for (const auto& [key, reads] : pass.homesRead) report.homeReads += reads;
    report.loadsDropped = static_cast<int>(pass.deadLoads.size());
    return report;
}

// Writes the code, which stores only the homes that are read and leaves the dead loads out.
size_t writeCode(TranslationPlan& plan, uint8_t* buffer, size_t capacity,
                 const FoldedValues& folded, const EmitCode& emit, TranslationReport* report) {
    plan.pass = TranslationPlan::Pass::Write;
    Xbyak::ClearError();
    Translator t(buffer, capacity, folded, plan);
    emit(t);
    // The loads left out must be the ones this pass drops too: else interpret.
    if (t.pass.deadLoads != plan.deadLoads) return 0;
    const size_t size = finish(t);
    if (size > 0 && report != nullptr) *report = reportOf(t.pass);
    return size;
}

size_t translate(uint8_t* buffer, size_t capacity, const FoldedValues& folded, const EmitCode& emit,
                 TranslationReport* report) {
    std::vector<uint8_t> scratch(capacity);
    TranslationPlan plan;
    if (!countComputations(plan, scratch, folded, emit)) return 0;
    if (!findReads(plan, scratch, folded, emit)) return 0;
    return writeCode(plan, buffer, capacity, folded, emit, report);
}

}  // namespace
}  // namespace x86

size_t translateRow(const DecodedProgram (&programs)[4], bool single, const FoldedValues& folded,
                    uint8_t* buffer, size_t capacity, TranslationReport* report) {
    if (folded.channelMin != 0 || folded.channelMax != 4) return 0;
    const auto emit = [&](x86::Translator& t) { x86::emitRow(t, programs, single); };
    return x86::translate(buffer, capacity, folded, emit, report);
}

size_t translateProgram(const DecodedProgram& program, const FoldedValues& folded, uint8_t* buffer,
                        size_t capacity, TranslationReport* report) {
    const auto emit = [&](x86::Translator& t) { x86::emitProgram(t, program); };
    return x86::translate(buffer, capacity, folded, emit, report);
}
