// The window sums of all four channels and the test for programs that work byte by byte, as
// both forms emit them.
#include "ops/native/pixel_shortcuts.h"

#include "ops/native/form.h"

namespace x86 {

bool hasSse41() {
    static const bool has = Xbyak::util::Cpu().has(Xbyak::util::Cpu::tSSE41);
    return has;
}

// Sums positions of equal coefficients first, then multiplies once: the products and sums wrap
// in 32 bits lane by lane, as the scalar ones do, so the order does not change the result.
void sumWindowOfAllChannels(Translator& t, const std::array<int32_t, 9>& coefficients,
                            const Xbyak::Reg& base, const Xbyak::Reg& step) {
    t.pixel.windowSummed = true;
    t.pixel.summedCoefficients = coefficients;
    t.pxor(xmm0, xmm0);
    std::array<bool, 9> done{};
    for (size_t k = 0; k < 9; ++k) {
        const int32_t v = coefficients[k];
        if (done[k] || v == 0) continue;
        bool firstOfValue = true;
        for (size_t q = k; q < 9; ++q) {
            if (coefficients[q] != v) continue;
            done[q] = true;
            const int i = static_cast<int>(q / 3), j = static_cast<int>(q % 3);
            const Xbyak::Address at = i == 0   ? ptr[base + 4 * j]
                                      : i == 1 ? ptr[base + step + 4 * j]
                                               : ptr[base + step * 2 + 4 * j];
            t.pmovzxbd(firstOfValue ? xmm1 : xmm2, at);
            if (!firstOfValue) t.paddd(xmm1, xmm2);
            firstOfValue = false;
        }
        const auto u = static_cast<uint32_t>(v);
        if ((u & (u - 1)) == 0) {  // a power of two: a shift
            int shift = 0;
            while ((u >> shift) != 1) ++shift;
            if (shift > 0) t.pslld(xmm1, static_cast<uint8_t>(shift));
        } else {
            t.mov(ecx, v);
            t.movd(xmm2, ecx);
            t.pshufd(xmm2, xmm2, 0);
            t.pmulld(xmm1, xmm2);
        }
        t.paddd(xmm0, xmm1);
    }
    t.movdqu(xword[kSp + kWindowSumsOffset], xmm0);
}

bool bytewisePrograms(const DecodedProgram (&programs)[4], uint32_t& mask) {
    constexpr Op kOwn[4][2] = {{Op::SrcB0, Op::SrcB1},
                               {Op::SrcG0, Op::SrcG1},
                               {Op::SrcR0, Op::SrcR1},
                               {Op::SrcA0, Op::SrcA1}};
    mask = 0;
    for (int c = 0; c < 4; ++c) {
        const DecodedProgram& p = programs[c];
        const auto own = [&](int pc) {
            const Op op = static_cast<Op>(p.op[pc]);
            return op == Op::SrcC0 || op == Op::SrcC1 || op == kOwn[c][0] || op == kOwn[c][1];
        };
        const auto is = [&](int pc, Op op) { return static_cast<Op>(p.op[pc]) == op; };
        if (p.count == 2 && own(0) && is(1, Op::Epilog)) continue;
        const bool literal255 = (is(0, Op::Number) && p.operand[0] == 255) || is(0, Op::Const255);
        if (p.count == 4 && literal255 && own(1) && is(2, Op::OpSub) && is(3, Op::Epilog)) {
            mask |= 0xFFu << (8 * c);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace x86
