// The instructions of vector code in one shape for both forms: three operands (d = a op b, b a
// register or memory) that AVX2 encodes as they are and SSE4.1 with a move where it must, the
// constants in a pool after the code, and gathers (SSE4.1 reads lane by lane). The register map
// of the x86-64 vector form is here too.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>

namespace x86::vec {

using Xbyak::Address;
using Xbyak::Label;
using Xbyak::Operand;
using Xbyak::Reg64;
using Xbyak::Xmm;

// ---- Registers (System V). The row code's arguments arrive in rdi, rsi, rdx and rcx.
const Reg64 kState = Xbyak::util::r12;   // the FilterState
const Reg64 kSrc = Xbyak::util::r15;     // the first source pixel of the current step
const Reg64 kDst = Xbyak::util::r14;     // its destination pixel
const Reg64 kWork = Xbyak::util::r13;    // the workspace: slots, homes, the step's values
const Reg64 kRandom = Xbyak::util::rbx;  // the step's first raw value of rnd
const Reg64 kEnd = Xbyak::util::rbp;     // the source pixel after the last one of the call
// Vector registers: 0 the accumulator, 1..kStackRegisters the stack values above the first, the
// lanes' x (before the clamp to the row, carried from step to step), temporaries for the
// emitters, and the last one for this layer's own use.
constexpr int kStackRegisters = 7;
constexpr int kXRaw = kStackRegisters + 1;
constexpr int kFirstTemp = kXRaw + 1;
constexpr int kTemps = 6;
constexpr int kScratch = 15;
static_assert(kFirstTemp + kTemps == kScratch);

class VectorAssembler : public Xbyak::CodeGenerator {
  public:
    VectorAssembler(uint8_t* buffer, size_t capacity, int lanes);

    const int lanes;  // 8: AVX2 on ymm registers; 4: SSE4.1 on xmm registers

    // The general registers' instructions of these names stay in sight beside the lanes' ones.
    using Xbyak::CodeGenerator::add;
    using Xbyak::CodeGenerator::and_;
    using Xbyak::CodeGenerator::or_;
    using Xbyak::CodeGenerator::sub;
    using Xbyak::CodeGenerator::xor_;
    bool wide() const { return lanes == 8; }
    int laneBytes() const { return 4 * lanes; }

    Xmm v(int i) const { return wide() ? Xmm(Xbyak::Ymm(i)) : Xmm(i); }
    Xmm accReg() const { return v(0); }
    Xmm temp(int k) const { return v(kFirstTemp + k); }

    // ---- Moves. Memory operands of the workspace and the pool are aligned; source pixels and
    // raw values are not.
    void vload(const Xmm& d, const Operand& s);  // s a register or aligned memory
    void vstore(const Address& m, const Xmm& s);
    void vloadu(const Xmm& d, const Address& m);
    void vstoreu(const Address& m, const Xmm& s);
    void vzero(const Xmm& d);
    void vones(const Xmm& d);                             // every bit set
    void broadcast(const Xmm& d, const Xbyak::Reg32& r);  // r in every lane
    void firstLane(const Xbyak::Reg32& r, const Xmm& s);  // r = lane 0 of s

    // ---- The pool: a constant in every lane, or one value per lane.
    Address constant(int32_t value);
    Address laneConstant(const std::array<int32_t, 8>& values);
    void vconst(const Xmm& d, int32_t value) { vload(d, constant(value)); }
    // Writes the pool; called once, after the code.
    void emitPool();

    // ---- Integer lanes: d = a op b.
    void add(const Xmm& d, const Xmm& a, const Operand& b);
    void sub(const Xmm& d, const Xmm& a, const Operand& b);
    void mullo(const Xmm& d, const Xmm& a, const Operand& b);
    void and_(const Xmm& d, const Xmm& a, const Operand& b);
    void or_(const Xmm& d, const Xmm& a, const Operand& b);
    void xor_(const Xmm& d, const Xmm& a, const Operand& b);
    void andnot(const Xmm& d, const Xmm& a, const Operand& b);  // ~a & b
    void cmpeq(const Xmm& d, const Xmm& a, const Operand& b);   // all ones where equal
    void cmpgt(const Xmm& d, const Xmm& a, const Operand& b);   // signed a > b
    void mins(const Xmm& d, const Xmm& a, const Operand& b);
    void maxs(const Xmm& d, const Xmm& a, const Operand& b);
    void minu(const Xmm& d, const Xmm& a, const Operand& b);
    void maxu(const Xmm& d, const Xmm& a, const Operand& b);
    void abs(const Xmm& d, const Operand& a);
    void shli(const Xmm& d, const Xmm& a, int count);
    void shri(const Xmm& d, const Xmm& a, int count);
    void sari(const Xmm& d, const Xmm& a, int count);
    void shlqi(const Xmm& d, const Xmm& a, int count);  // 64-bit lanes
    void shrqi(const Xmm& d, const Xmm& a, int count);
    void addq(const Xmm& d, const Xmm& a, const Operand& b);
    // Each lane shifted by its own count, 0..31 (a larger count gives 0). Only the AVX2 form has
    // these; the SSE4.1 form shifts lane by lane.
    void shlv(const Xmm& d, const Xmm& a, const Xmm& counts);
    void shrv(const Xmm& d, const Xmm& a, const Xmm& counts);
    // Signed and unsigned products of the even lanes, 64 bits each.
    void muldq(const Xmm& d, const Xmm& a, const Operand& b);
    void muludq(const Xmm& d, const Xmm& a, const Operand& b);
    void shufd(const Xmm& d, const Operand& a, uint8_t order);
    // d = lanes of a, with lane k from b where bit k of `mask` is set.
    void blendLanes(const Xmm& d, const Xmm& a, const Xmm& b, uint8_t mask);
    // d = b where the lanes of `mask` are all ones, a where they are zero (d may be any of them).
    void select(const Xmm& d, const Xmm& a, const Operand& b, const Xmm& mask);

    // ---- Floating point, single precision lanes.
    void cvtdq2ps(const Xmm& d, const Operand& a);
    void cvttps2dq(const Xmm& d, const Operand& a);
    void sqrtps(const Xmm& d, const Operand& a);
    void divps(const Xmm& d, const Xmm& a, const Operand& b);
    void mulps(const Xmm& d, const Xmm& a, const Operand& b);
    void addps(const Xmm& d, const Xmm& a, const Operand& b);

    // ---- Gathers: d lane k = the dword at base + index lane k * scale + displacement. d, index
    // and the temp must be distinct registers.
    void gather(const Xmm& d, const Reg64& base, const Xmm& index, int scale, int displacement,
                const Xmm& temp);

  private:
    // d = a op b through `sse` (two operands, the first the destination) or `avx` (three).
    template <typename Sse, typename Avx>
    void op3(const Xmm& d, const Xmm& a, const Operand& b, bool commutes, Sse sse, Avx avx);

    std::map<int32_t, Label> constants_;
    std::map<std::array<int32_t, 8>, Label> laneConstants_;
};

}  // namespace x86::vec
