// The checked call of xFilter: the arguments are pushed by hand and the stack pointer is read
// right after the call, before the caller takes the arguments off.
#include "hosts/standin/xfilter_call.h"

XFilterCall callXFilter(XFilterEntry entry, int16_t selector, HostHandle video) {
    XFilterCall call;
#if defined(__i386__)
    uint32_t before = 0;
    uint32_t after = 0;
    uint32_t result = 0;
    uint32_t scratchC = 0;
    uint32_t scratchD = 0;
    const int32_t widened = selector;  // a 16-bit argument takes a whole 32-bit slot
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl %%edx\n\t"
        "pushl %%ecx\n\t"
        "call *%%eax\n\t"
        "movl %%esp, %%edi\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "=S"(before), "=D"(after), "=c"(scratchC), "=d"(scratchD)
        : "a"(entry), "c"(widened), "d"(video)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
#if defined(__SSE__)
          ,
          "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#endif
    );
    call.result = static_cast<int16_t>(result & 0xFFFF);
    call.cdeclKept = before - after == 8;
#else
    call.result = entry(selector, video);
#endif
    return call;
}
