// The register map of the 32-bit form (cdecl, as the Windows module is called): the state in ebx,
// the current source pixel in ebp, the destination pixel in edi, every stack value in the frame,
// the arguments of calls on the stack; eax, ecx, edx and esi are the rows' scratch. Included
// through form.h.
#pragma once

namespace x86 {

using namespace Xbyak::util;

const Xbyak::Reg32 kState = ebx, kSrc = ebp, kDst = edi, kSp = esp;
const Xbyak::Reg32 kWide = eax;      // the accumulator, as an index
const Xbyak::Reg32 kRowCount = edx;  // the row code's pixel count, once taken from the stack
constexpr int kRegisterSlots = 0;
constexpr int kSavedRegisters = 4;
// Every load is made: the 32-bit form does not track single loads.
constexpr bool kDropsDeadLoads = false;

// A pointer in memory.
inline Xbyak::Address pointerAt(const Xbyak::RegExp& e) {
    return dword[e];
}
// Never asked: no stack value has a register.
inline Xbyak::Reg32 slotRegister(int) {
    return eax;
}

}  // namespace x86
