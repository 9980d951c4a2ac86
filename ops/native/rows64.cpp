// The rows that the x86-64 form emits inline in its registers: `m`, `c2m`, `src` and `cnv`, with
// the values a pixel's rows share (its `m`, its 3 x 3 window and the window's sums in all
// channels), and the row code's four pixels at a time for programs that only copy or invert
// their own bytes.
#include <array>

#include "ops/native/binary_operators.h"
#include "ops/native/form.h"
#include "ops/native/pixel_shortcuts.h"
#include "ops/native/translator.h"
#include "ops/native/value_sharing.h"
#include "ops/polar.h"
#include "ops/sampling.h"

namespace x86 {
namespace {

// eax = polarLength(esi, edi): the length of (h, v) from the vector table.
void polarLength(Translator& t) {
    Label equal;
    t.mov(edx, esi);  // a = |h|, b = |v|, as `abs` gives them, read unsigned
    t.neg(edx);
    t.cmovns(esi, edx);
    t.mov(edx, edi);
    t.neg(edx);
    t.cmovns(edi, edx);
    t.mov(r8d, edi);  // length
    t.mov(r9d, static_cast<int32_t>(polar_detail::kDiagonalFactor));
    t.cmp(esi, edi);
    t.je(equal, kNear);
    t.mov(r8d, esi);
    t.cmovb(r8d, edi);  // the larger
    t.mov(ecx, edi);
    t.cmovb(ecx, esi);  // the smaller
    Label wide, index;
    t.mov(eax, ecx);  // small * 1024 / big: 0..1023, in 32 bits while that holds the product
    t.cmp(ecx, 0x3fffff);
    t.ja(wide, kNear);
    t.shl(eax, 10);
    t.xor_(edx, edx);
    t.div(r8d);
    t.jmp(index, kNear);
    t.L(wide);
    t.shl(rax, 10);
    t.xor_(edx, edx);
    t.div(r8);
    t.L(index);
    t.movzx(r9d, word[kState + kWide * 2 + kVector]);
    t.L(equal);
    t.mov(eax, r9d);
    t.imul(rax, r8);
    t.shr(rax, 16);
    t.add(eax, r8d);
}

// The channel's byte at the pixel address in rsi (z in r10 when it is not known).
void loadSampled(Translator& t, bool zKnown, int32_t z) {
    if (zKnown) {
        t.movzx(eax, byte[rsi + z]);
    } else {
        t.movzx(eax, byte[rsi + r10]);
    }
    t.depth -= 2;
    t.accInEax();
    t.setRange(0, 255);
}

// eax = the sum of the window of channel z, rsi at its first byte and rdi the row step.
void scalarWindowSum(Translator& t, int first, int z) {
    t.xor_(eax, eax);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int slot = first + 3 * i + j;
            const Value& m = t.stack[slot];
            if (m.known && m.value == 0) continue;
            t.movzx(ecx, byte[rsi + 4 * j + z]);
            if (m.known) {
                if (m.value == 2) {
                    t.add(ecx, ecx);
                } else if (m.value == 4) {
                    t.shl(ecx, 2);
                } else if (m.value != 1) {
                    t.imul(ecx, ecx, m.value);
                }
            } else if (t.inHome(slot)) {
                t.imul(ecx, t.readHome(m.home));
            } else if (t.inRegister(slot)) {
                t.imul(ecx, slotRegister(slot));
            } else {
                t.imul(ecx, t.slotMemory(slot));
            }
            t.add(eax, ecx);
        }
        if (i < 2) t.add(rsi, rdi);
    }
}

void convolveTail(Translator& t, int first, bool dKnown, int32_t d) {
    // With every coefficient known, the sum's range follows from the bytes' 0..255.
    int64_t lo = 0, hi = 0;
    bool coefficientsKnown = true;
    for (int k = 0; k < 9; ++k) {
        const Value& m = t.stack[first + k];
        coefficientsKnown = coefficientsKnown && m.known;
        (m.value < 0 ? lo : hi) += int64_t{255} * m.value;
    }
    t.depth -= 9;
    t.accInEax();
    if (dKnown) {
        const bool nonNegative = coefficientsKnown && lo >= 0 && hi <= INT32_MAX;  // no wrap
        if (d != 0) divideByConstant(t, false, d, nonNegative);
        if (coefficientsKnown && (d == 0 || d == 1)) t.setRange(lo, hi);
        if (coefficientsKnown && d > 1) t.setRange(lo / d, hi / d);
        return;
    }
    Label done, minusOne;
    t.test(r10d, r10d);
    t.jz(done, kNear);
    t.cmp(r10d, -1);
    t.je(minusOne, kNear);
    t.cdq();
    t.idiv(r10d);
    t.jmp(done, kNear);
    t.L(minusOne);
    t.neg(eax);
    t.L(done);
}

}  // namespace

void emitPixelValues(Translator& t) {
    if (t.pixel.polarM || t.pixel.window) t.pass.columnRead = true;
    if (t.pixel.polarM) {
        const int32_t width = wrap::sub(t.f.right, t.f.left);
        const int32_t height = wrap::sub(t.f.bottom, t.f.top);
        t.mov(esi, dword[kState + kColumn]);
        t.sub(esi, polar_detail::ceilHalf(width));
        t.mov(edi, dword[kState + kRow]);
        t.sub(edi, wrap::add(polar_detail::floorHalf(height), 1));
        polarLength(t);
        t.mov(dword[kSp + kPolarMOffset], eax);
    }
    if (t.pixel.window) {
        // First column and row of the window: pos - 1, but last - 2 at the last and first at
        // the first position.
        const auto windowStart = [&](const Reg32& out, int field, int32_t lo, int32_t hi) {
            t.mov(ecx, dword[kState + field]);
            t.lea(out, ptr[rcx - 1]);
            t.mov(r8d, wrap::sub(hi, 2));
            t.cmp(ecx, hi);
            t.cmove(out, r8d);
            t.mov(r8d, lo);
            t.cmp(ecx, r8d);
            t.cmove(out, r8d);
            t.sub(out, lo);
        };
        windowStart(edx, kColumn, t.f.left, wrap::sub(t.f.right, 1));
        windowStart(r9d, kRow, t.f.top, wrap::sub(t.f.bottom, 1));
        t.mov(rsi, qword[kState + kSrcBase]);
        t.movsxd(rdi, dword[kState + kSrcRowBytes]);
        t.movsxd(r9, r9d);
        t.imul(r9, rdi);
        t.add(rsi, r9);
        t.movsxd(rdx, edx);
        t.lea(rsi, ptr[rsi + rdx * 4]);
        t.mov(qword[kSp + kWindowOffset], rsi);
    }
}

// `m`, computed for the pixel before the programs run.
void emitPolarM(Translator& t) {
    t.valueFrom([&] { t.mov(eax, dword[kSp + kPolarMOffset]); });
}

void emitC2m(Translator& t) {
    t.accToEax();
    t.mov(edi, eax);
    t.loadSlot(esi, t.depth - 1);
    --t.depth;
    polarLength(t);
    t.accInEax();
}

// src(x, y, z): the byte of channel z at x, y, both clamped into the frame.
void emitSample(Translator& t) {
    if (!t.frameHolds(1, 1)) {
        t.callHelper(helper::FnSrc, 3);
        return;
    }
    const int xSlot = t.depth - 2;
    const int ySlot = t.depth - 1;
    const bool zKnown = t.acc.known;
    const int32_t z = zKnown ? sampling_detail::clampChannel(t.acc.value) : 0;
    if (!zKnown) {  // z clamped to 0..3 into r10
        t.mov(r10d, eax);
        t.mov(ecx, 3);
        t.cmp(eax, ecx);
        t.cmovg(r10d, ecx);
        t.xor_(ecx, ecx);
        t.cmp(eax, ecx);
        t.cmovl(r10d, ecx);
    }
    // The pixel's address depends on x and y alone: src calls that differ only in the channel
    // (one per channel program) share it.
    Key key;
    const bool canShare = addressKey(t, xSlot, ySlot, key);
    if (canShare) {
        const int home = sharedAddress(t, key);
        if (home >= 0) {
            t.mov(rsi, qword[kSp + kHomeOffset + 4 * home]);
            loadSampled(t, zKnown, z);
            return;
        }
    }
    const int32_t last = wrap::sub(t.f.right, 1);
    t.loadSlot(ecx, xSlot);  // xi = x clamped to left..right-1, minus left
    t.mov(edx, ecx);
    t.mov(r8d, last);
    t.cmp(ecx, r8d);
    t.cmovg(edx, r8d);
    if (t.f.left == 0) {  // the usual frame: no offset to take off
        t.xor_(r8d, r8d);
    } else {
        t.mov(r8d, t.f.left);
    }
    t.cmp(ecx, r8d);
    t.cmovl(edx, r8d);
    if (t.f.left != 0) t.sub(edx, t.f.left);
    const int32_t lastY = wrap::sub(wrap::sub(t.f.bottom, t.f.top), 1);
    t.loadSlot(ecx, ySlot);  // memory row = lastY - (y clamped to 0..lastY)
    t.mov(r9d, ecx);
    t.mov(r8d, lastY);
    t.cmp(ecx, r8d);
    t.cmovg(r9d, r8d);
    t.xor_(r8d, r8d);
    t.cmp(ecx, r8d);
    t.cmovl(r9d, r8d);
    t.mov(ecx, lastY);
    t.sub(ecx, r9d);
    t.mov(rsi, qword[kState + kSrcBase]);
    t.movsxd(rdi, dword[kState + kSrcRowBytes]);
    t.movsxd(rcx, ecx);
    t.imul(rcx, rdi);
    t.add(rsi, rcx);
    t.movsxd(rdx, edx);
    t.lea(rsi, ptr[rsi + rdx * 4]);
    if (canShare) {
        const int home = keepAddress(t, key);
        if (home >= 0) t.mov(qword[kSp + kHomeOffset + 4 * home], rsi);
    }
    loadSampled(t, zKnown, z);
}

// cnv(m11, ..., m33, d): the 3 x 3 window, moved inward at the edges, in the channel being
// computed; divided by d unless d is 0 or 1. Frames under 3 x 3 stay with the call.
void emitConvolve(Translator& t) {
    if (!t.frameHolds(3, 3)) {
        t.callHelper(helper::FnCnv, 10);
        return;
    }
    const int first = t.depth - 9;
    const bool dKnown = t.acc.known;
    const int32_t d = t.acc.value;
    if (!dKnown) t.mov(r10d, eax);
    t.mov(rsi, qword[kSp + kWindowOffset]);
    t.movsxd(rdi, dword[kState + kSrcRowBytes]);
    const int z = sampling_detail::clampChannel(t.channel);
    std::array<int32_t, 9> coefficients{};
    bool allKnown = true;
    for (int k = 0; k < 9; ++k) {
        allKnown = allKnown && t.stack[first + k].known;
        coefficients[static_cast<size_t>(k)] = t.stack[first + k].value;
    }
    if (allKnown && hasSse41() &&
        (!t.pixel.windowSummed || coefficients == t.pixel.summedCoefficients)) {
        if (!t.pixel.windowSummed) sumWindowOfAllChannels(t, coefficients, rsi, rdi);
        t.mov(eax, dword[kSp + kWindowSumsOffset + 4 * z]);
    } else {
        scalarWindowSum(t, first, z);
    }
    convolveTail(t, first, dKnown, d);
}

// Programs that only copy or invert their own bytes run four pixels at a time while the
// destination steps along with the source; the pixel loop does the rest.
void emitWidePixels(Translator& t, const DecodedProgram (&programs)[4], bool single, Label& loop,
                    Label& done) {
    uint32_t mask = 0;
    if (single || !bytewisePrograms(programs, mask)) return;
    t.pass.report.fourPixelsAtOnce = true;
    Label wide, tail;
    t.cmp(qword[kSp + kStepOffset], 4);
    t.jne(loop, kNear);
    t.mov(eax, mask);
    t.movd(xmm1, eax);
    t.pshufd(xmm1, xmm1, 0);
    t.mov(rcx, qword[kSp + kCountOffset]);
    t.sub(rcx, 12);  // four more pixels fit while the source pointer stays below this
    t.L(wide);
    t.cmp(kSrc, rcx);
    t.jae(tail, kNear);
    t.movdqu(xmm0, xword[kSrc]);
    t.pxor(xmm0, xmm1);
    t.movdqu(xword[kDst], xmm0);
    t.add(kSrc, 16);
    t.add(kDst, 16);
    t.jmp(wide, kNear);
    t.L(tail);
    t.cmp(kSrc, qword[kSp + kCountOffset]);
    t.je(done, kNear);
}

}  // namespace x86
