// The calling convention of the x86-64 form (System V): the state, destination, count and step
// arrive in rdi, rsi, rdx and rcx; rbx, rbp and r12 to r15 are saved; a helper gets the state in
// rdi and its arguments' address in rsi.
#include "ops/native/form.h"
#include "ops/native/translator.h"

bool translatorSupported() {
    return true;  // every x86-64 processor has the instructions used (SSE2 among them)
}

namespace x86 {

void enterFunction(Translator& t) {
    t.push(rbx);
    t.push(rbp);
    t.push(r12);
    t.push(r13);
    t.push(r14);
    t.push(r15);
    t.sub(rsp, kFrameSize);
    t.mov(r12, rdi);
}

void leaveFunction(Translator& t) {
    t.add(rsp, kFrameSize);
    t.pop(r15);
    t.pop(r14);
    t.pop(r13);
    t.pop(r12);
    t.pop(rbp);
    t.pop(rbx);
    t.ret();
}

void callHelperFunction(Translator& t, Helper fn) {
    t.mov(rdi, r12);
    t.lea(rsi, ptr[kSp + kArgsOffset]);
    t.mov(rax, reinterpret_cast<uintptr_t>(fn));
    t.call(rax);
    t.mov(eax, eax);  // the upper half of rax is left undefined by a 32-bit result
}

// The loop ends when the source pointer reaches the end of the row, kept in the frame.
void enterRow(Translator& t) {
    enterFunction(t);
    t.mov(r14, rsi);
    t.mov(qword[rsp + kStepOffset], rcx);
    t.mov(kSrc, qword[kState + kSrcPixel]);
    t.lea(rax, ptr[kSrc + rdx * 4]);
    t.mov(qword[rsp + kCountOffset], rax);
}

void testRowEnd(Translator& t) {
    t.cmp(kSrc, qword[kSp + kCountOffset]);
}

}  // namespace x86
