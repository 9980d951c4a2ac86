// rnd in vector code: each lane takes its raw value from the frame's stream of draws at its
// pixel's place (pixel x draws per pixel + the draw's rank within the pixel), and reduces it to
// a..b as fnRnd does: the remainder of x by n = b - a + 1 taken into 0..n - 1.
#include <array>

#include "ops/functions.h"
#include "ops/native/vector_emitters.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

// d = the lanes' raw values of the draw at `rank` within their pixels: lane k takes value
// k * draws + rank of the step's. One draw per pixel is a plain load. With AVX2 and few draws,
// each of the step's vectors of values that holds some is permuted to put them in their lanes
// and blended in; otherwise each lane's value is inserted from memory (a gather costs more).
void rawValues(VectorTranslator& t, const Xmm& d, int32_t rank) {
    const int32_t draws = t.drawsPerPixel;
    if (draws == 1) {
        t.vloadu(d, ptr[kRandom]);
        return;
    }
    if (t.wide() && draws <= 4) {
        const Xbyak::Ymm result(d.getIdx()), part(t.temp(5).getIdx()), order(t.temp(4).getIdx());
        for (int32_t j = 0; j < draws; ++j) {
            std::array<int32_t, 8> lanes{};
            uint8_t mask = 0;
            for (int k = 0; k < 8; ++k) {
                const int32_t at = k * draws + rank;
                lanes[static_cast<size_t>(k)] = at % 8;
                if (at / 8 == j) mask = static_cast<uint8_t>(mask | 1 << k);
            }
            if (mask == 0) continue;
            t.vmovdqa(order, t.laneConstant(lanes));
            t.vpermd(j == 0 ? result : part, order, ptr[kRandom + 32 * j]);
            if (j > 0) t.vpblendd(result, result, part, mask);
        }
        return;
    }
    const auto value = [&](int k) { return ptr[kRandom + 4 * (k * draws + rank)]; };
    for (int half = 0; half < t.lanes / 4; ++half) {
        const Xmm x(half == 0 ? d.getIdx() : t.temp(5).getIdx());
        for (int k = 0; k < 4; ++k) {
            if (!t.wide()) {
                if (k == 0) {
                    t.movd(x, value(4 * half + k));
                } else {
                    t.pinsrd(x, value(4 * half + k), static_cast<uint8_t>(k));
                }
            } else if (k == 0) {
                t.vmovd(x, value(4 * half + k));
            } else {
                t.vpinsrd(x, x, value(4 * half + k), static_cast<uint8_t>(k));
            }
        }
    }
    if (t.wide()) {
        t.vinserti128(Xbyak::Ymm(d.getIdx()), Xbyak::Ymm(d.getIdx()), Xmm(t.temp(5).getIdx()), 1);
    }
}

}  // namespace

bool emitRandom(VectorTranslator& t) {
    const int32_t rank = t.drawsBefore++;
    const Arguments a = popArguments(t, 2);
    const Xmm raw = t.temp(1);
    if (a.value[0].place == Place::Known && a.value[1].place == Place::Known) {
        const int32_t low = a.value[0].value;
        const int32_t span = wrap::sub(a.value[1].value, low);
        // The draw is taken whatever the range: the stream's place moves on by itself.
        if (span < 0) {
            t.setAcc(0);
            return true;
        }
        if (span == 0) {
            t.setAcc(low);
            return true;
        }
        const int32_t n = wrap::add(span, 1);  // 2^31 reads as -2^31: x mod 2^31 all the same
        rawValues(t, raw, rank);
        divideByConstant(t, t.temp(0), raw, n, true, kFullRange);
        t.vzero(t.temp(2));
        t.cmpgt(t.temp(2), t.temp(2), t.temp(0));  // a negative remainder moves up by n
        t.and_(t.temp(2), t.temp(2), t.constant(n));
        t.add(t.temp(0), t.temp(0), t.temp(2));
        t.add(t.accReg(), t.temp(0), t.constant(low));
        t.accComputed(rangeOf(low, int64_t{low} + span));
        return true;
    }
    const Xmm low = argumentRegister(t, a, 0, t.temp(0));
    const Xmm high = argumentRegister(t, a, 1, t.temp(2));
    const Xmm span = t.temp(3);
    t.sub(span, high, low);
    t.vstore(ptr[kWork + kScratchOffset], low);
    t.vzero(t.temp(2));
    t.cmpgt(t.temp(2), t.temp(2), span);  // an empty range gives 0
    t.vstore(ptr[kWork + kScratchOffset + 2 * kSlot], t.temp(2));
    const Xmm n = t.temp(0);  // up to 2^31, read unsigned; clear of the division's temps
    t.add(n, span, t.constant(1));
    rawValues(t, raw, rank);
    const Xmm q = t.temp(3);
    floorDivideLanes(t, q, raw, n);
    t.mullo(q, q, n);
    t.sub(q, raw, q);  // x - floor(x / n) * n: 0..n - 1, whatever the wrapping on the way
    t.add(q, q, ptr[kWork + kScratchOffset]);
    t.vload(t.temp(2), ptr[kWork + kScratchOffset + 2 * kSlot]);
    t.andnot(t.accReg(), t.temp(2), q);
    t.accComputed();
    return true;
}

}  // namespace x86::vec
