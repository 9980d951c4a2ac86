// The vector instructions: each as AVX2 writes it, and as SSE4.1 writes it with a move to a
// destination that is not the first operand.
#include "ops/native/vector_isa.h"

#include <xbyak/xbyak_util.h>

#include <atomic>

#include "ops/native/vector_code.h"
#include "ops/native/vector_translate.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

// A memory operand has an index number too, which names no vector register, so the kind is tested
// first. Memory never counts as the same register as b.
bool sameRegister(const Operand& a, const Xmm& b) {
    return a.isXMM() || a.isYMM() ? a.getIdx() == b.getIdx() : false;
}

}  // namespace

// The code goes into the caller's buffer. With XBYAK_NO_EXCEPTION, running past the capacity
// throws nothing; Xbyak records an error that has to be asked for.
VectorAssembler::VectorAssembler(uint8_t* buffer, size_t capacity, int laneCount)
    : Xbyak::CodeGenerator(capacity, buffer), lanes(laneCount) {}

// AVX2 needs no care about overlap. SSE4.1 overwrites its first operand, so the branches below
// differ in whether d already holds a, holds b, or holds neither. A memory operand b must be
// 16-byte aligned in the SSE4.1 form.
template <typename Sse, typename Avx>
void VectorAssembler::op3(const Xmm& d, const Xmm& a, const Operand& b, bool commutes, Sse sse,
                          Avx avx) {
    if (wide()) {
        avx(d, a, b);
        return;
    }
    if (d.getIdx() == a.getIdx()) {
        sse(d, b);
    } else if (!sameRegister(b, d)) {
        movdqa(d, a);
        sse(d, b);
    } else if (commutes) {
        // d holds b here, and the operands may change places, so b op a gives the result without a
        // move.
        sse(d, a);
    } else {
        // Moving a into d would destroy b, so b is saved first. For sub(xmm2, xmm1, xmm2): xmm15 =
        // xmm2, xmm2 = xmm1, xmm2 -= xmm15. This is why a must not be the scratch register.
        const Xmm s = v(kScratch);
        movdqa(s, b);
        movdqa(d, a);
        sse(d, s);
    }
}

// clang-format off
#define TINCTOR_OP3(name, sseOp, avxOp, commutes)                                            \
    void VectorAssembler::name(const Xmm& d, const Xmm& a, const Operand& b) {              \
        op3(d, a, b, commutes,                                                                \
            [&](const Xmm& x, const Operand& o) { CodeGenerator::sseOp(x, o); },            \
            [&](const Xmm& x, const Xmm& y, const Operand& o) { CodeGenerator::avxOp(x, y, o); }); \
    }
// The last column tells op3 whether a and b may change places. A wrong `true` would show only in
// the SSE4.1 form, and only where d is b but not a.
TINCTOR_OP3(add, paddd, vpaddd, true)
TINCTOR_OP3(sub, psubd, vpsubd, false)
TINCTOR_OP3(mullo, pmulld, vpmulld, true)
TINCTOR_OP3(and_, pand, vpand, true)
TINCTOR_OP3(or_, por, vpor, true)
TINCTOR_OP3(xor_, pxor, vpxor, true)
TINCTOR_OP3(andnot, pandn, vpandn, false)
TINCTOR_OP3(cmpeq, pcmpeqd, vpcmpeqd, true)
TINCTOR_OP3(cmpgt, pcmpgtd, vpcmpgtd, false)
TINCTOR_OP3(mins, pminsd, vpminsd, true)
TINCTOR_OP3(maxs, pmaxsd, vpmaxsd, true)
TINCTOR_OP3(minu, pminud, vpminud, true)
TINCTOR_OP3(maxu, pmaxud, vpmaxud, true)
TINCTOR_OP3(addq, paddq, vpaddq, true)
TINCTOR_OP3(muldq, pmuldq, vpmuldq, true)
TINCTOR_OP3(muludq, pmuludq, vpmuludq, true)
TINCTOR_OP3(divps, divps, vdivps, false)
TINCTOR_OP3(mulps, mulps, vmulps, true)
TINCTOR_OP3(addps, addps, vaddps, true)
#undef TINCTOR_OP3

#define TINCTOR_SHIFT(name, sseOp, avxOp)                                                    \
    void VectorAssembler::name(const Xmm& d, const Xmm& a, int count) {                    \
        if (wide()) {                                                                        \
            avxOp(d, a, static_cast<uint8_t>(count));                                        \
            return;                                                                          \
        }                                                                                    \
        if (d.getIdx() != a.getIdx()) movdqa(d, a);                                          \
        sseOp(d, count);                                                                     \
    }
TINCTOR_SHIFT(shli, pslld, vpslld)
TINCTOR_SHIFT(shri, psrld, vpsrld)
TINCTOR_SHIFT(sari, psrad, vpsrad)
TINCTOR_SHIFT(shlqi, psllq, vpsllq)
TINCTOR_SHIFT(shrqi, psrlq, vpsrlq)
#undef TINCTOR_SHIFT
// clang-format on

void VectorAssembler::vload(const Xmm& d, const Operand& s) {
    if (s.isREG() && s.getIdx() == d.getIdx()) return;
    if (wide()) {
        vmovdqa(d, s);
    } else {
        movdqa(d, s);
    }
}

// The aligned moves fault on an address that is not a multiple of 32 (ymm) or 16 (xmm); use
// vstoreu where that isn't certain.
void VectorAssembler::vstore(const Address& m, const Xmm& s) {
    if (wide()) {
        vmovdqa(m, s);
    } else {
        movdqa(m, s);
    }
}

// Reads a full register, laneBytes() bytes, so all of them must be readable even if fewer pixels
// are wanted.
void VectorAssembler::vloadu(const Xmm& d, const Address& m) {
    if (wide()) {
        vmovdqu(d, m);
    } else {
        movdqu(d, m);
    }
}

void VectorAssembler::vstoreu(const Address& m, const Xmm& s) {
    if (wide()) {
        vmovdqu(m, s);
    } else {
        movdqu(m, s);
    }
}

void VectorAssembler::vzero(const Xmm& d) {
    if (wide()) {
        vpxor(d, d, d);
    } else {
        pxor(d, d);
    }
}

// A register equals itself in every lane whatever it held before, so no constant is loaded.
void VectorAssembler::vones(const Xmm& d) {
    if (wide()) {
        vpcmpeqd(d, d, d);
    } else {
        pcmpeqd(d, d);
    }
}

void VectorAssembler::broadcast(const Xmm& d, const Xbyak::Reg32& r) {
    if (wide()) {
        // vmovd exists only for xmm registers, so the low half of d is filled first and its lane 0
        // then copied to all eight.
        vmovd(Xmm(d.getIdx()), r);
        vpbroadcastd(d, Xmm(d.getIdx()));
    } else {
        movd(d, r);
        pshufd(d, d, 0);
    }
}

void VectorAssembler::firstLane(const Xbyak::Reg32& r, const Xmm& s) {
    if (wide()) {
        vmovd(r, Xmm(s.getIdx()));
    } else {
        movd(r, s);
    }
}

Address VectorAssembler::constant(int32_t value) {
    // The first request creates the label and later ones share it. It has no position until
    // emitPool, so every constant must be requested before that. Map nodes stay in place, so an
    // Address held by a caller survives further requests.
    return ptr[rip + constants_[value]];
}

// Eight values are given in both forms; the four-lane form reads only the first four.
Address VectorAssembler::laneConstant(const std::array<int32_t, 8>& values) {
    return ptr[rip + laneConstants_[values]];
}

void VectorAssembler::emitPool() {
    // Each entry is 32 bytes in both forms, so this one alignment holds for all that follow:
    // entries start at 0, 32, 64 and so on.
    align(32);
    for (auto& [value, label] : constants_) {
        L(label);
        for (int i = 0; i < 8; ++i) dd(static_cast<uint32_t>(value));
    }
    for (auto& [values, label] : laneConstants_) {
        L(label);
        for (int32_t value : values) dd(static_cast<uint32_t>(value));
    }
}

// -2147483648 keeps its bit pattern, which is the right magnitude only when read as unsigned.
void VectorAssembler::abs(const Xmm& d, const Operand& a) {
    if (wide()) {
        vpabsd(d, a);
    } else {
        pabsd(d, a);
    }
}

// Emits AVX2 code whatever the lane count, so callers test wide() first.
void VectorAssembler::shlv(const Xmm& d, const Xmm& a, const Xmm& counts) {
    vpsllvd(d, a, counts);
}

void VectorAssembler::shrv(const Xmm& d, const Xmm& a, const Xmm& counts) {
    vpsrlvd(d, a, counts);
}

// The ymm form applies the same order within each 128-bit half; no lane crosses between halves.
void VectorAssembler::shufd(const Xmm& d, const Operand& a, uint8_t order) {
    if (wide()) {
        vpshufd(d, a, order);
    } else {
        pshufd(d, a, order);
    }
}

void VectorAssembler::blendLanes(const Xmm& d, const Xmm& a, const Xmm& b, uint8_t mask) {
    if (wide()) {
        vpblendd(d, a, b, mask);
        return;
    }
    int words = 0;  // pblendw chooses by 16-bit word: two bits for each lane
    // Mask 0xAA takes lanes 1 and 3 from b: 3 << 2 plus 3 << 6 gives 0xCC. Bits 4..7 of the mask
    // are ignored here.
    for (int k = 0; k < 4; ++k) words |= ((mask >> k) & 1) * (3 << (2 * k));
    if (d.getIdx() == b.getIdx() && d.getIdx() != a.getIdx()) {
        const Xmm s = v(kScratch);
        movdqa(s, b);
        movdqa(d, a);
        pblendw(d, s, words);
        return;
    }
    if (d.getIdx() != a.getIdx()) movdqa(d, a);
    pblendw(d, b, words);
}

// SSE4.1's pblendvb takes its mask in xmm0, the accumulator: the blend is a ^ ((a ^ b) & mask).
void VectorAssembler::select(const Xmm& d, const Xmm& a, const Operand& b, const Xmm& mask) {
    // vpblendvb looks only at the top bit of each mask byte, while the other form uses every bit;
    // they agree because mask lanes are all ones or zero.
    if (wide()) {
        vpblendvb(d, a, b, mask);
        return;
    }
    // Everything read from b and mask is gathered in the scratch register before d is written, so
    // d may be either. With a = 5 and b = 3, 5 ^ 3 = 6; a set mask gives 5 ^ 6 = 3, a clear one
    // leaves 5.
    const Xmm s = v(kScratch);
    movdqa(s, a);
    pxor(s, b);
    pand(s, mask);
    if (d.getIdx() != a.getIdx()) movdqa(d, a);
    pxor(d, s);
}

void VectorAssembler::cvtdq2ps(const Xmm& d, const Operand& a) {
    if (wide()) {
        vcvtdq2ps(d, a);
    } else {
        // Without the qualifier this would call the method itself again.
        Xbyak::CodeGenerator::cvtdq2ps(d, a);
    }
}

// Truncates toward zero; NaN and values out of range become -2147483648.
void VectorAssembler::cvttps2dq(const Xmm& d, const Operand& a) {
    if (wide()) {
        vcvttps2dq(d, a);
    } else {
        Xbyak::CodeGenerator::cvttps2dq(d, a);
    }
}

void VectorAssembler::sqrtps(const Xmm& d, const Operand& a) {
    if (wide()) {
        vsqrtps(d, a);
    } else {
        Xbyak::CodeGenerator::sqrtps(d, a);
    }
}

namespace {

// Negative leaves the choice to the processor, 0 means lane by lane, and a positive value means
// vpgatherdd.
std::atomic<int> gGathers{-1};

// AMD's processors take longer over vpgatherdd than over the lanes' loads inserted one by one
// (a fifth longer on the rendering benchmark's swirl on Zen 5); Intel's gather in a few cycles.
bool gathersLaneByLane() {
    static const bool amd = Xbyak::util::Cpu().has(Xbyak::util::Cpu::tAMD);
    const int chosen = gGathers.load();
    return chosen >= 0 ? chosen == 0 : amd;
}

}  // namespace

void VectorAssembler::gather(const Xmm& d, const Reg64& base, const Xmm& index, int scale,
                             int displacement, const Xmm& temp) {
    // The choice is made while code is emitted. Both lane-by-lane paths overwrite rax, so base
    // can't be rax and nothing live may be kept there.
    if (wide() && !gathersLaneByLane()) {
        vones(temp);  // every lane taken; the gather clears the mask as it goes
        vpgatherdd(d, ptr[base + index * scale + displacement], temp);
        return;
    }
    if (wide()) {  // each half's four lanes, the upper half in `temp`
        const Xmm upper(kScratch);
        // The upper indexes wait in the scratch register while both halves are read, so neither d
        // nor index may be that register.
        vextracti128(upper, Xbyak::Ymm(index.getIdx()), 1);
        for (int half = 0; half < 2; ++half) {
            const Xmm part(half == 0 ? d.getIdx() : temp.getIdx());
            const Xmm indexes = half == 0 ? Xmm(index.getIdx()) : upper;
            for (int k = 0; k < 4; ++k) {
                if (k == 0) {
                    vmovd(eax, indexes);
                } else {
                    vpextrd(eax, indexes, static_cast<uint8_t>(k));
                }
                // Writing eax clears the upper half of rax, so an index of -2 would address far
                // above base without this sign extension; vpgatherdd extends its indexes likewise.
                movsxd(rax, eax);
                const Address at = dword[base + rax * scale + displacement];
                if (k == 0) {
                    vmovd(part, at);
                } else {
                    vpinsrd(part, part, at, static_cast<uint8_t>(k));
                }
            }
        }
        vinserti128(Xbyak::Ymm(d.getIdx()), Xbyak::Ymm(d.getIdx()), Xmm(temp.getIdx()), 1);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (k == 0) {
            movd(eax, index);
        } else {
            pextrd(eax, index, static_cast<uint8_t>(k));
        }
        movsxd(rax, eax);
        // Four bytes are read even from a table of 16-bit entries, so callers shift or mask away
        // the rest, and two bytes past the last entry must be readable.
        mov(eax, dword[base + rax * scale + displacement]);
        if (k == 0) {
            // Lane 0 of d is written before indexes 1..3 are read, which is why d and index must
            // differ.
            movd(d, eax);
        } else {
            pinsrd(d, eax, static_cast<uint8_t>(k));
        }
    }
}

}  // namespace x86::vec

void setVectorGathers(int how) {
    // Affects only gathers emitted afterwards; code already generated keeps its form.
    x86::vec::gGathers = how;
}

// Tells the choice for the eight-lane form; four-lane code reads lane by lane whatever this
// returns.
bool vectorGathersLaneByLane() {
    return x86::vec::gathersLaneByLane();
}
