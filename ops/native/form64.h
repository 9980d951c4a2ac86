// The register map of the x86-64 form (System V calling convention): the state in r12, the
// current source pixel in r15, the destination pixel in r14, stack values 1 to 3 in rbx, rbp and
// r13, the arguments of calls in registers. Included through form.h.
#pragma once

namespace x86 {

using namespace Xbyak::util;

const Xbyak::Reg64 kState = r12, kSrc = r15, kDst = r14, kSp = rsp;
const Xbyak::Reg64 kWide = rax;      // eax, the accumulator, as an index
const Xbyak::Reg64 kRowCount = rdx;  // the row code's pixel count, as its caller passed it
constexpr int kRegisterSlots = 3;    // stack values 1..3 (value 0 is the entry accumulator)
constexpr int kSavedRegisters = 6;
// Single loads whose value is only dropped are left out.
constexpr bool kDropsDeadLoads = true;

// A pointer in memory.
inline Xbyak::Address pointerAt(const Xbyak::RegExp& e) {
    return qword[e];
}
// The register of stack value i, for 1 <= i <= kRegisterSlots.
inline Xbyak::Reg32 slotRegister(int i) {
    const Xbyak::Reg32 regs[kRegisterSlots] = {ebx, ebp, r13d};
    return regs[i - 1];
}

}  // namespace x86
