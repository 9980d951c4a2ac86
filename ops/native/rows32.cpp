// The rows that the 32-bit form emits inline as the x86-64 form does, in the four registers it
// has free (eax, ecx, edx, esi) and the frame: `m`, `c2m`, `src` and `cnv`, with the values a
// pixel's rows share (its `m`, its 3 x 3 window and the window's sums in all channels), and the
// row code's four pixels at a time for programs that only copy or invert their own bytes.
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

// eax = polarLength(esi, ecx): the length of (h, v) from the vector table; edx is scratch.
void polarLength(Translator& t) {
    Label equal;
    t.mov(eax, esi);  // a = |h|, b = |v|, as `abs` gives them, read unsigned
    t.neg(eax);
    t.cmovns(esi, eax);
    t.mov(eax, ecx);
    t.neg(eax);
    t.cmovns(ecx, eax);
    t.mov(eax, static_cast<int32_t>(polar_detail::kDiagonalFactor));
    t.cmp(esi, ecx);
    t.je(equal, kNear);  // the length is b, in esi too
    t.mov(eax, esi);
    t.cmovb(esi, ecx);  // the larger: the length
    t.cmovb(ecx, eax);  // the smaller
    // small * 1024 / big in 64 bits, 0..1023 as small < big
    t.mov(eax, ecx);
    t.mov(edx, ecx);
    t.shl(eax, 10);
    t.shr(edx, 22);
    t.div(esi);
    t.movzx(eax, word[kState + kWide * 2 + kVector]);
    t.L(equal);
    t.mul(esi);  // factor * length, exact in edx:eax
    t.shrd(eax, edx, 16);
    t.add(eax, esi);
}

// The channel's byte at the pixel address in esi (z in eax when it is not known).
void loadSampled(Translator& t, bool zKnown, int32_t z) {
    if (zKnown) {
        t.movzx(eax, byte[esi + z]);
    } else {
        t.movzx(eax, byte[esi + eax]);
    }
    t.depth -= 2;
    t.accInEax();
    t.setRange(0, 255);
}

// out = v clamped to lo..hi (lo <= hi), with `scratch` free.
void clampInto(Translator& t, const Reg32& out, const Reg32& scratch, int32_t lo, int32_t hi) {
    t.mov(scratch, hi);
    t.cmp(out, scratch);
    t.cmovg(out, scratch);
    if (lo == 0) {
        t.xor_(scratch, scratch);
    } else {
        t.mov(scratch, lo);
    }
    t.cmp(out, scratch);
    t.cmovl(out, scratch);
}

// eax = the sum of the window of channel z, esi at its first byte and edx the row step.
void scalarWindowSum(Translator& t, int first, int z) {
    t.xor_(eax, eax);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int slot = first + 3 * i + j;
            const Value& m = t.stack[slot];
            if (m.known && m.value == 0) continue;
            t.movzx(ecx, byte[esi + 4 * j + z]);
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
            } else {
                t.imul(ecx, t.slotMemory(slot));
            }
            t.add(eax, ecx);
        }
        if (i < 2) t.add(esi, edx);
    }
}

// The sum in eax divided by d: a known one by its constant, one known only at run time from the
// frame's scratch value, with the language's answers for 0 and -1.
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
    t.mov(ecx, dword[kSp + kScratchOffset]);
    t.test(ecx, ecx);
    t.jz(done, kNear);
    t.cmp(ecx, -1);
    t.je(minusOne, kNear);
    t.cdq();
    t.idiv(ecx);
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
        t.mov(ecx, dword[kState + kRow]);
        t.sub(ecx, wrap::add(polar_detail::floorHalf(height), 1));
        polarLength(t);
        t.mov(dword[kSp + kPolarMOffset], eax);
    }
    if (t.pixel.window) {
        // First column and row of the window: pos - 1, but last - 2 at the last and first at
        // the first position.
        const auto windowStart = [&](const Reg32& out, int field, int32_t lo, int32_t hi) {
            t.mov(ecx, dword[kState + field]);
            t.lea(out, ptr[ecx - 1]);
            t.mov(eax, wrap::sub(hi, 2));
            t.cmp(ecx, hi);
            t.cmove(out, eax);
            t.mov(eax, lo);
            t.cmp(ecx, eax);
            t.cmove(out, eax);
            t.sub(out, lo);
        };
        windowStart(edx, kColumn, t.f.left, wrap::sub(t.f.right, 1));
        windowStart(esi, kRow, t.f.top, wrap::sub(t.f.bottom, 1));
        t.imul(esi, dword[kState + kSrcRowBytes]);
        t.add(esi, dword[kState + kSrcBase]);
        t.lea(esi, ptr[esi + edx * 4]);
        t.mov(dword[kSp + kWindowOffset], esi);
    }
}

// `m`, computed for the pixel before the programs run.
void emitPolarM(Translator& t) {
    t.valueFrom([&] { t.mov(eax, dword[kSp + kPolarMOffset]); });
}

void emitC2m(Translator& t) {
    t.accToEax();
    t.mov(ecx, eax);
    t.loadSlot(esi, t.depth - 1);
    --t.depth;
    polarLength(t);
    t.accInEax();
}

// src(x, y, z): the byte of channel z at x, y, both clamped into the frame; z stays in eax.
void emitSample(Translator& t) {
    if (!t.frameHolds(1, 1)) {
        t.callHelper(helper::FnSrc, 3);
        return;
    }
    const int xSlot = t.depth - 2;
    const int ySlot = t.depth - 1;
    const bool zKnown = t.acc.known;
    const int32_t z = zKnown ? sampling_detail::clampChannel(t.acc.value) : 0;
    if (!zKnown) clampInto(t, eax, ecx, 0, 3);
    // The pixel's address depends on x and y alone: src calls that differ only in the channel
    // (one per channel program) share it.
    Key key;
    const bool canShare = addressKey(t, xSlot, ySlot, key);
    if (canShare) {
        const int home = sharedAddress(t, key);
        if (home >= 0) {
            t.mov(esi, t.homeMemory(home));
            loadSampled(t, zKnown, z);
            return;
        }
    }
    t.loadSlot(ecx, xSlot);  // xi = x clamped to left..right-1, minus left
    clampInto(t, ecx, edx, t.f.left, wrap::sub(t.f.right, 1));
    if (t.f.left != 0) t.sub(ecx, t.f.left);
    const int32_t lastY = wrap::sub(wrap::sub(t.f.bottom, t.f.top), 1);
    t.loadSlot(edx, ySlot);  // memory row = lastY - (y clamped to 0..lastY)
    clampInto(t, edx, esi, 0, lastY);
    t.neg(edx);
    t.add(edx, lastY);
    t.imul(edx, dword[kState + kSrcRowBytes]);
    t.add(edx, dword[kState + kSrcBase]);
    t.lea(esi, ptr[edx + ecx * 4]);
    if (canShare) {
        const int home = keepAddress(t, key);
        if (home >= 0) t.mov(t.homeMemory(home), esi);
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
    if (!dKnown) t.mov(dword[kSp + kScratchOffset], eax);
    t.mov(esi, dword[kSp + kWindowOffset]);
    t.mov(edx, dword[kState + kSrcRowBytes]);
    const int z = sampling_detail::clampChannel(t.channel);
    std::array<int32_t, 9> coefficients{};
    bool allKnown = true;
    for (int k = 0; k < 9; ++k) {
        allKnown = allKnown && t.stack[first + k].known;
        coefficients[static_cast<size_t>(k)] = t.stack[first + k].value;
    }
    if (allKnown && hasSse41() &&
        (!t.pixel.windowSummed || coefficients == t.pixel.summedCoefficients)) {
        if (!t.pixel.windowSummed) sumWindowOfAllChannels(t, coefficients, esi, edx);
        t.mov(eax, dword[kSp + kWindowSumsOffset + 4 * z]);
    } else {
        scalarWindowSum(t, first, z);
    }
    convolveTail(t, first, dKnown, d);
}

// Programs that only copy or invert their own bytes run four pixels at a time while the
// destination steps along with the source; the pixel loop does the rest, counting down the
// pixels left in the frame.
void emitWidePixels(Translator& t, const DecodedProgram (&programs)[4], bool single, Label& loop,
                    Label& done) {
    uint32_t mask = 0;
    if (single || !bytewisePrograms(programs, mask)) return;
    t.pass.report.fourPixelsAtOnce = true;
    Label wide, tail;
    t.cmp(dword[kSp + kStepOffset], 4);
    t.jne(loop, kNear);
    t.mov(eax, mask);
    t.movd(xmm1, eax);
    t.pshufd(xmm1, xmm1, 0);
    t.mov(edx, dword[kSp + kCountOffset]);
    t.L(wide);
    t.cmp(edx, 4);
    t.jl(tail, kNear);
    t.movdqu(xmm0, xword[kSrc]);
    t.pxor(xmm0, xmm1);
    t.movdqu(xword[kDst], xmm0);
    t.add(kSrc, 16);
    t.add(kDst, 16);
    t.sub(edx, 4);
    t.jmp(wide, kNear);
    t.L(tail);
    t.mov(dword[kSp + kCountOffset], edx);
    t.test(edx, edx);
    t.jz(done, kNear);
}

}  // namespace x86
