// The width of vector code on this processor: AVX2's 8 lanes where it has AVX2 (and the system
// keeps its registers), SSE4.1's 4 otherwise, none without SSE4.1; TINCTOR_VECTOR=4 or 0 asks
// for fewer, as tests can.
#include <atomic>
#include <cstdlib>
#include <cstring>

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak_util.h>

#include "ops/native/vector_code.h"

namespace {

std::atomic<int> gChosen{-1};

int foundLanes() {
    static const int lanes = [] {
        const Xbyak::util::Cpu cpu;
        if (cpu.has(Xbyak::util::Cpu::tAVX2)) return 8;
        if (cpu.has(Xbyak::util::Cpu::tSSE41)) return 4;
        return 0;
    }();
    return lanes;
}

int atMost(int asked, int found) {
    if (asked <= 0 || found == 0) return 0;
    return asked >= 8 ? found : 4;
}

}  // namespace

int vectorLanes() {
    if (!nativeCodeEnabled()) return 0;
    const int found = foundLanes();
    const int chosen = gChosen.load();
    if (chosen >= 0) return atMost(chosen, found);
    if (const char* text = std::getenv("TINCTOR_VECTOR")) {
        if (std::strcmp(text, "0") == 0) return 0;
        if (std::strcmp(text, "4") == 0) return atMost(4, found);
    }
    return found;
}

void setVectorLanes(int lanes) {
    gChosen = lanes;
}
