// The vector row driver: the row code's entry, the row invariants and the row's values before
// the step loop, each step's shared values, every program walked through the vector emitters,
// each channel's clamp into its byte of the step's pixels, and the two passes.
#include <cstddef>
#include <vector>

#include "ops/native/pixel_shortcuts.h"
#include "ops/native/vector_code.h"
#include "ops/native/vector_emitters.h"
#include "ops/native/vector_sharing.h"
#include "ops/native/vector_translate.h"
#include "ops/sampling.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

constexpr int kSrcPixel = static_cast<int>(offsetof(FilterState, srcPixel));
constexpr int kColumn = static_cast<int>(offsetof(FilterState, column));

// A single expression sits in slot 3, so walks start there and cover one program instead of four.
int firstProgram(bool single) {
    return single ? 3 : 0;
}

// What the programs need of the step and the frame: false when one stores in a cell.
bool survey(const DecodedProgram (&programs)[4], bool single, StepValues& step, int32_t& draws) {
    // Counts rnd over the programs that will be walked, so the total is the draws per pixel, and
    // emitRandom's ranks, handed out in the same program order, stay below it.
    draws = 0;
    for (int c = firstProgram(single); c < 4; ++c) {
        for (int pc = 0; pc < programs[c].count; ++pc) {
            const Op op = static_cast<Op>(programs[c].op[pc]);
            if (op == Op::FnPut) return false;
            if (op == Op::FnRnd) ++draws;
            if (op == Op::PolarM) step.polarM = true;
            if (op == Op::PolarD) step.polarD = true;
            if (op == Op::FnCnv0 || op == Op::FnCnv1) step.window = true;
            if (op == Op::FnSrc0 || op == Op::FnSrc1 || op == Op::FnRad0 || op == Op::FnRad1) {
                step.gathers = true;
            }
        }
    }
    return true;
}

// Emits one program's code, leaving its result in the accumulator for storeChannel. The key is
// taken before the emitter runs, because emitters pop their arguments. A reused value skips the
// emitter altogether.
bool walkProgram(VectorTranslator& t, const DecodedProgram& program, int32_t channel) {
    t.channel = channel;
    t.acc = {};  // the interpreter starts every run with 0
    t.depth = 0;
    for (int pc = 0; pc < program.count; ++pc) {
        const uint8_t op = program.op[pc];
        Key key;
        int inputs = 0;
        const bool canShare = vectorKey(t, op, program.operand[pc], key, inputs);
        if (canShare && reuseVector(t, key, inputs)) continue;
        if (!kVectorEmitters[op](t, program.operand[pc])) return false;
        if (canShare) keepVector(t, key);
        if (op == static_cast<uint8_t>(Op::Epilog) || op == static_cast<uint8_t>(Op::Error)) break;
    }
    return true;
}

// The program's result, clamped to 0..255, into channel c of the step's pixels (all four for
// a single expression); the last channel stores the pixels.
void storeChannel(VectorTranslator& t, int c, bool single) {
    // A known result is clamped during translation, so 300 becomes the constant 255. Otherwise the
    // range decides which clamps are emitted: a result known to lie in 0..255 needs neither.
    const Xmm r = t.accReg();
    if (t.acc.place == Place::Known) {
        const int32_t v = t.acc.value;
        t.vconst(r, v < 0 ? 0 : v > 255 ? 255 : v);
    } else {
        const Range range = t.acc.range;
        t.accToReg();
        if (range.lo < 0) t.maxs(r, r, t.constant(0));
        if (range.hi > 255) t.mins(r, r, t.constant(255));
    }
    if (single) {
        // Copies the byte into all four channels: 0x7F becomes 0x7F7F7F7F. Only a value already in
        // 0..255 keeps the products from carrying into the next byte.
        t.mullo(r, r, t.constant(0x01010101));
        t.vstoreu(ptr[kDst], r);
        return;
    }
    // Channels 0, 1, 2 and 3 holding 0x10, 0x20, 0x30 and 0x40 build 0x40302010. Channel 0 stores
    // without the or, which overwrites what the previous step left there.
    if (c > 0) {
        t.shli(r, r, 8 * c);
        t.or_(r, r, ptr[kWork + kOutOffset]);
    }
    if (c < 3) {
        t.vstore(ptr[kWork + kOutOffset], r);
    } else {
        t.vstoreu(ptr[kDst], r);
    }
}

// On entry rdi is the state, rsi the destination, rdx the pixel count and rcx the VectorRowArgs.
// Lane k of kXRaw starts at column + k.
void enterRow(VectorTranslator& t) {
    for (const Reg64& r : {rbx, rbp, r12, r13, r14, r15}) t.push(r);
    t.mov(kState, rdi);
    t.mov(kDst, rsi);
    t.mov(kWork, qword[rcx + static_cast<int>(offsetof(VectorRowArgs, workspace))]);
    t.mov(kRandom, qword[rcx + static_cast<int>(offsetof(VectorRowArgs, random))]);
    t.mov(kSrc, qword[kState + kSrcPixel]);
    t.lea(kEnd, ptr[kSrc + rdx * 4]);
    t.mov(eax, dword[kState + kColumn]);
    t.broadcast(t.v(kXRaw), eax);
    t.add(t.v(kXRaw), t.v(kXRaw), t.laneConstant({0, 1, 2, 3, 4, 5, 6, 7}));
}

// Pops mirror enterRow's pushes in reverse; the two lists must change together. vzeroupper spares
// later SSE code the cost of dirty upper halves.
void leaveRow(VectorTranslator& t) {
    if (t.wide()) t.vzeroupper();
    for (const Reg64& r : {r15, r14, r13, r12, rbp, rbx}) t.pop(r);
    t.ret();
}

// The end of a step: every pointer moves on by the step's pixels.
void nextStep(VectorTranslator& t) {
    t.add(kSrc, t.laneBytes());
    t.add(kDst, t.laneBytes());
    // With 8 lanes and 3 draws per pixel this is 96 bytes, which keeps rank 0 of lane 0 at
    // kRandom.
    if (t.drawsPerPixel > 0) t.add(kRandom, 4 * t.lanes * t.drawsPerPixel);
    t.add(t.v(kXRaw), t.v(kXRaw), t.constant(t.lanes));
}

bool emitRow(VectorTranslator& t, const DecodedProgram (&programs)[4], bool single) {
    enterRow(t);
    emitRowValues(t);
    emitPolarRowValues(t);
    // Hoisting waits for the second pass, since the invariants come out of the first.
    if (!t.counting() && !hoistVectorInvariants(t)) return false;
    Label loop, done;
    // An empty row skips the loop. Steps are whole vectors: 10 pixels with 8 lanes take two steps
    // and store 16, so the buffers need room for that.
    t.cmp(kSrc, kEnd);
    t.jae(done, Xbyak::CodeGenerator::T_NEAR);
    t.align(32);
    t.L(loop);
    uint32_t mask = 0;
    if (!single && x86::bytewisePrograms(programs, mask)) {  // copies and inversions
        t.vloadu(t.accReg(), ptr[kSrc]);
        t.xor_(t.accReg(), t.accReg(), t.constant(static_cast<int32_t>(mask)));
        t.vstoreu(ptr[kDst], t.accReg());
    } else {
        emitStepValues(t);
        // Translation state, not run-time state: the loop body is emitted once per pass, ranks
        // restart at 0, and the first cnv must emit its own window sums before later channels read
        // them.
        t.drawsBefore = 0;
        t.step.windowSummed = false;
        for (int c = firstProgram(single); c < 4; ++c) {
            const int32_t channel = single ? t.f.channelMin : c;
            if (!walkProgram(t, programs[c], channel)) return false;
            storeChannel(t, c, single);
        }
    }
    nextStep(t);
    t.cmp(kSrc, kEnd);
    t.jb(loop, Xbyak::CodeGenerator::T_NEAR);
    t.L(done);
    leaveRow(t);
    // The pool comes after the ret, so execution cannot run into it.
    t.emitPool();
    return true;
}

// Returns the code's size in bytes, or 0 for failure. Xbyak's error persists until cleared, hence
// the ClearError before each pass.
size_t finish(VectorTranslator& t) {
    if (Xbyak::GetError() != 0 || t.hasUndefinedLabel()) return 0;
    return t.getSize();
}

}  // namespace

}  // namespace x86::vec

size_t translateVectorRow(const DecodedProgram (&programs)[4], bool single,
                          const FoldedValues& folded, int lanes, uint8_t* buffer, size_t capacity) {
    if (folded.channelMin != 0 || folded.channelMax != 4) return 0;
    using namespace x86::vec;
    StepValues step;
    int32_t draws = 0;
    if (!survey(programs, single, step, draws)) return 0;
    VectorPlan plan;
    {
        // The first pass writes throwaway code into scratch; only its occurrence counts, value
        // numbers and invariants survive in the plan. The second pass needs the counts to give a
        // home only to values used at least twice, as keepPixels does.
        std::vector<uint8_t> scratch(capacity);
        Xbyak::ClearError();
        VectorTranslator t(scratch.data(), scratch.size(), lanes, folded, plan);
        t.step = step;
        t.drawsPerPixel = draws;
        if (!emitRow(t, programs, single) || finish(t) == 0) return 0;
        plan.occurrences = std::move(t.occurrences);
        for (const auto& [key, c] : t.computations) plan.numbers.emplace(key, c.number);
        plan.invariants = std::move(t.invariants);
    }
    plan.counting = false;
    Xbyak::ClearError();
    VectorTranslator t(buffer, capacity, lanes, folded, plan);
    t.step = step;
    t.drawsPerPixel = draws;
    if (!emitRow(t, programs, single)) return 0;
    return finish(t);
}

// Ten instructions give 18432 bytes. The same capacity bounds both passes.
size_t vectorTranslationCapacity(int instructions) {
    return 8192 + 1024 * static_cast<size_t>(instructions);
}
