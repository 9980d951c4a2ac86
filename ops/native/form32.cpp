// The calling convention of the 32-bit form (cdecl): every argument on the stack; ebx, ebp, esi
// and edi are saved; a helper gets the state and its arguments' address on a stack kept aligned
// to 16 bytes.
#include "ops/native/form.h"
#include "ops/native/translator.h"

bool translatorSupported() {
    static const bool supported = [] {
        const Xbyak::util::Cpu cpu;
        return cpu.has(Xbyak::util::Cpu::tSSE2) && cpu.has(Xbyak::util::Cpu::tCMOV);
    }();
    return supported;
}

namespace x86 {
namespace {

// Where the caller's argument k lies once the frame is set up.
int argument(int k) {
    return kFrameSize + kEntryBytes + 4 * k;
}

}  // namespace

void enterFunction(Translator& t) {
    t.push(ebp);
    t.push(ebx);
    t.push(esi);
    t.push(edi);
    t.sub(esp, kFrameSize);
    t.mov(ebx, dword[esp + argument(0)]);
}

void leaveFunction(Translator& t) {
    t.add(esp, kFrameSize);
    t.pop(edi);
    t.pop(esi);
    t.pop(ebx);
    t.pop(ebp);
    t.ret();
}

void callHelperFunction(Translator& t, Helper fn) {
    t.lea(eax, ptr[esp + kArgsOffset]);
    t.sub(esp, 8);  // with the two arguments, 16 bytes: the stack stays aligned
    t.push(eax);
    t.push(ebx);
    t.mov(eax, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)));
    t.call(eax);
    t.add(esp, 16);
}

// The count of pixels left is kept in the frame and counted down.
void enterRow(Translator& t) {
    enterFunction(t);
    t.mov(edi, dword[esp + argument(1)]);
    t.mov(eax, dword[esp + argument(3)]);
    t.mov(dword[esp + kStepOffset], eax);
    t.mov(edx, dword[esp + argument(2)]);
    t.mov(dword[esp + kCountOffset], edx);
    t.mov(kSrc, dword[kState + kSrcPixel]);
}

void testRowEnd(Translator& t) {
    t.sub(dword[kSp + kCountOffset], 1);
}

}  // namespace x86
