// Reading the source in vector code: luma and colour differences of the lanes' own pixels, src
// and rad through gathers at clamped addresses (a pixel shared by the channels that read the same
// place), and cnv over each lane's 3 x 3 window, loaded once per step for every channel.
#include <algorithm>

#include "ops/native/vector_emitters.h"
#include "ops/native/vector_lazy.h"
#include "ops/polar.h"
#include "ops/sampling.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

constexpr int kSrcBase = static_cast<int>(offsetof(FilterState, srcBase));
constexpr int kSrcRowBytes = static_cast<int>(offsetof(FilterState, srcRowBytes));
constexpr int kRow = static_cast<int>(offsetof(FilterState, row));

bool frameHolds(const VectorTranslator& t, int64_t w, int64_t h) {
    return static_cast<int64_t>(t.f.right) - t.f.left >= w &&
           static_cast<int64_t>(t.f.bottom) - t.f.top >= h;
}

// d = v clamped to lo..hi.
void clampLanes(VectorTranslator& t, const Xmm& d, const Xmm& v, int32_t lo, int32_t hi) {
    t.maxs(d, v, t.constant(lo));
    t.mins(d, d, t.constant(hi));
}

// ---- The pixels of a gather, shared by the reads of the same place: the key names the place
// by the values of its coordinates.
bool placeKey(const VValue& a, const VValue& b, int64_t kind, Key& key) {
    key = {kind};
    for (const VValue* v : {&a, &b}) {
        const bool known = v->place == Place::Known;
        if (!known && v->number < 0) return false;
        key.push_back(known ? 0 : 1);
        key.push_back(known ? v->value : v->number);
    }
    return true;
}

bool sharedPixels(VectorTranslator& t, const Key& key, const Xmm& d) {
    if (t.counting()) {
        ++t.occurrences[key];
        return false;
    }
    const auto found = t.computations.find(key);
    if (found == t.computations.end()) return false;
    t.vload(d, t.homeMemory(found->second.home));
    return true;
}

void keepPixels(VectorTranslator& t, const Key& key, const Xmm& d) {
    if (t.counting()) return;
    const auto seen = t.plan.occurrences.find(key);
    if (seen == t.plan.occurrences.end() || seen->second < 2 || t.homesUsed >= kHomeCount) return;
    const int home = t.homesUsed++;
    t.computations.emplace(key, VComputation{-1, home, kFullRange});
    t.vstore(t.homeMemory(home), d);
}

// pixels = the source pixels at offsets mr * rowBytes + 4 * xi from srcBase (xi in `columns`,
// mr in `rows`, both already clamped; columns is clobbered).
void gatherAt(VectorTranslator& t, const Xmm& pixels, const Xmm& columns, const Xmm& rows) {
    t.mullo(rows, rows, ptr[kWork + kRowBytesOffset]);
    t.shli(columns, columns, 2);
    t.add(columns, columns, rows);
    t.mov(rsi, qword[kState + kSrcBase]);
    t.gather(pixels, rsi, columns, 1, 0, t.temp(5));
}

// The channel z (the accumulator's argument k) of the pixels, into the accumulator.
void channelOf(VectorTranslator& t, const Arguments& a, int k, const Xmm& pixels) {
    if (a.value[k].place == Place::Known) {
        byteOfPixels(t, t.accReg(), pixels, sampling_detail::clampChannel(a.value[k].value));
    } else {
        const Xmm z = argumentRegister(t, a, k, t.temp(0));
        clampLanes(t, t.temp(1), z, 0, 3);
        byteOfPixelsAt(t, t.accReg(), pixels, t.temp(1));
    }
    t.accComputed({0, 255});
}

}  // namespace

bool emitLuma(VectorTranslator& t, int32_t wr, int32_t wg, int32_t wb, Range range) {
    t.pushAcc();
    const Xmm pixels = t.temp(0);
    t.vloadu(pixels, ptr[kSrc]);
    byteOfPixels(t, t.temp(1), pixels, 2);
    t.mullo(t.temp(1), t.temp(1), t.constant(wr));
    byteOfPixels(t, t.temp(2), pixels, 1);
    t.mullo(t.temp(2), t.temp(2), t.constant(wg));
    t.add(t.temp(1), t.temp(1), t.temp(2));
    byteOfPixels(t, t.temp(2), pixels, 0);
    t.mullo(t.temp(2), t.temp(2), t.constant(wb));
    t.add(t.temp(1), t.temp(1), t.temp(2));
    t.sari(t.accReg(), t.temp(1), 8);
    t.accComputed(range);
    return true;
}

// src(x, y, z): x counts columns from left, y rows upward from the last one, both clamped.
bool emitSample(VectorTranslator& t) {
    if (!frameHolds(t, 1, 1)) return false;
    const Arguments a = popArguments(t, 3);
    const Xmm pixels = t.temp(4);
    Key key;
    const bool canShare = placeKey(a.value[0], a.value[1], -1, key);
    if (!canShare || !sharedPixels(t, key, pixels)) {
        const int32_t lastY = wrap::sub(wrap::sub(t.f.bottom, t.f.top), 1);
        const Xmm x = argumentRegister(t, a, 0, t.temp(0));
        clampLanes(t, t.temp(2), x, t.f.left, wrap::sub(t.f.right, 1));
        if (t.f.left != 0) t.sub(t.temp(2), t.temp(2), t.constant(t.f.left));
        const Xmm y = argumentRegister(t, a, 1, t.temp(1));
        clampLanes(t, t.temp(3), y, 0, lastY);
        t.vconst(t.temp(1), lastY);
        t.sub(t.temp(3), t.temp(1), t.temp(3));
        gatherAt(t, pixels, t.temp(2), t.temp(3));
        if (canShare) keepPixels(t, key, pixels);
    }
    channelOf(t, a, 2, pixels);
    return true;
}

// rad(dir, dist, z): the pixel at r2x and r2y from the centre, clamped into the frame.
bool emitRadial(VectorTranslator& t, bool rad1) {
    if (!frameHolds(t, 1, 1)) return false;
    const Arguments a = popArguments(t, 3);
    const Range distance = a.value[1].range;
    const Xmm dir = argumentRegister(t, a, 0, t.temp(0));
    const Xmm dist = argumentRegister(t, a, 1, t.temp(1));
    polarComponent(t, t.temp(2), dir, dist, true, distance);
    t.vstore(ptr[kWork + kScratchOffset + 2 * kSlot], t.temp(2));
    polarComponent(t, t.temp(2), dir, dist, false, distance);
    const int32_t width = wrap::sub(t.f.right, t.f.left);
    const int32_t height = wrap::sub(t.f.bottom, t.f.top);
    const int32_t even = (height & 1) == 0 ? 1 : 0;
    const int32_t half = polar_detail::floorHalf(height);
    const int32_t centre = rad1 ? half - even : half + even;
    t.add(t.temp(2), t.temp(2), t.constant(polar_detail::floorHalf(width)));
    clampLanes(t, t.temp(2), t.temp(2), t.f.left, wrap::sub(t.f.right, 1));
    if (t.f.left != 0) t.sub(t.temp(2), t.temp(2), t.constant(t.f.left));
    t.vconst(t.temp(3), centre);
    t.sub(t.temp(3), t.temp(3), ptr[kWork + kScratchOffset + 2 * kSlot]);
    clampLanes(t, t.temp(3), t.temp(3), t.f.top, wrap::sub(t.f.bottom, 1));
    if (t.f.top != 0) t.sub(t.temp(3), t.temp(3), t.constant(t.f.top));
    gatherAt(t, t.temp(4), t.temp(2), t.temp(3));
    channelOf(t, a, 2, t.temp(4));
    return true;
}

Address window(int q) {
    return ptr[kWork + kWindowOffset + kSlot * q];
}

// Known coefficients, none negative, whose weighted sum of bytes stays below 2^16: then two
// channels can be summed in the halves of each lane without a carry between them.
bool summableInHalves(const Arguments& a, std::array<int32_t, 9>& coefficients) {
    int64_t most = 0;
    for (int k = 0; k < 9; ++k) {
        const VValue& m = a.value[k];
        if (m.place != Place::Known || m.value < 0) return false;
        coefficients[static_cast<size_t>(k)] = m.value;
        most += int64_t{255} * m.value;
    }
    return most < (1 << 16);
}

// The window's sums of all four channels, two to a vector, into the workspace: equal
// coefficients summed first and multiplied once.
void sumWindowInHalves(VectorTranslator& t, const std::array<int32_t, 9>& coefficients) {
    t.step.windowSummed = true;
    t.step.summedCoefficients = coefficients;
    for (int pair = 0; pair < 2; ++pair) {  // blue and red, then green and alpha
        const Xmm sum = t.temp(0), group = t.temp(1), bytes = t.temp(2);
        t.vzero(sum);
        bool done[9] = {};
        for (size_t k = 0; k < 9; ++k) {
            const int32_t v = coefficients[k];
            if (done[k] || v == 0) continue;
            t.vzero(group);
            for (size_t q = k; q < 9; ++q) {
                if (coefficients[q] != v) continue;
                done[q] = true;
                if (pair == 0) {
                    t.and_(bytes, t.v(kFirstTemp + 3), window(static_cast<int>(q)));
                } else {
                    t.vload(bytes, window(static_cast<int>(q)));
                    t.shri(bytes, bytes, 8);
                    t.and_(bytes, bytes, t.v(kFirstTemp + 3));
                }
                t.add(group, group, bytes);
            }
            const auto u = static_cast<uint32_t>(v);
            if ((u & (u - 1)) == 0) {
                int shift = 0;
                while ((u >> shift) != 1) ++shift;
                if (shift > 0) t.shli(group, group, shift);
            } else {
                t.mullo(group, group, t.constant(v));
            }
            t.add(sum, sum, group);
        }
        t.vstore(ptr[kWork + kWindowSumsOffset + kSlot * pair], sum);
    }
}

// The channel's sum from the window sums in halves.
void summedChannel(VectorTranslator& t, const Xmm& d, int z) {
    t.vload(d, ptr[kWork + kWindowSumsOffset + kSlot * (z & 1)]);
    if (z >= 2) {
        t.shri(d, d, 16);
    } else {
        t.and_(d, d, t.constant(0xFFFF));
    }
}

// cnv: the sum of the window's bytes in the program's channel, equal known coefficients summed
// first and multiplied once (products and sums wrap lane by lane, so the order does not
// matter), divided by d unless d is 0 or 1. The first cnv of a step whose coefficients allow it
// sums all four channels at once, for the programs of the other channels to read.
bool emitConvolve(VectorTranslator& t) {
    if (!frameHolds(t, 3, 3)) return false;
    const Arguments a = popArguments(t, 10);
    const int z = sampling_detail::clampChannel(t.channel);
    const Xmm sum = t.temp(0);
    int64_t lo = 0, hi = 0;
    bool allKnown = true;
    bool done[9] = {};
    std::array<int32_t, 9> coefficients{};
    const bool inHalves = summableInHalves(a, coefficients) &&
                          (!t.step.windowSummed || t.step.summedCoefficients == coefficients);
    if (inHalves) {
        if (!t.step.windowSummed) {
            t.vconst(t.v(kFirstTemp + 3), 0x00FF00FF);
            sumWindowInHalves(t, coefficients);
        }
        summedChannel(t, sum, z);
        for (int k = 0; k < 9; ++k) hi += int64_t{255} * coefficients[static_cast<size_t>(k)];
        std::fill(done, done + 9, true);
    } else {
        t.vzero(sum);
    }
    for (int k = 0; k < 9 && !inHalves; ++k) {
        const VValue& m = a.value[k];
        if (m.place != Place::Known) {
            allKnown = false;
            t.vload(t.temp(2), window(k));
            byteOfPixels(t, t.temp(2), t.temp(2), z);
            const auto c = argumentSource(t, a, k, t.temp(3));
            t.mullo(t.temp(2), t.temp(2), c.operand());
            t.add(sum, sum, t.temp(2));
            continue;
        }
        (m.value < 0 ? lo : hi) += int64_t{255} * m.value;
        if (done[k] || m.value == 0) continue;
        t.vzero(t.temp(1));
        for (int q = k; q < 9; ++q) {
            if (a.value[q].place != Place::Known || a.value[q].value != m.value) continue;
            done[q] = true;
            t.vload(t.temp(2), window(q));
            byteOfPixels(t, t.temp(2), t.temp(2), z);
            t.add(t.temp(1), t.temp(1), t.temp(2));
        }
        const auto u = static_cast<uint32_t>(m.value);
        if ((u & (u - 1)) == 0) {  // a power of two: a shift
            int shift = 0;
            while ((u >> shift) != 1) ++shift;
            if (shift > 0) t.shli(t.temp(1), t.temp(1), shift);
        } else {
            t.mullo(t.temp(1), t.temp(1), t.constant(m.value));
        }
        t.add(sum, sum, t.temp(1));
    }
    const bool noWrap = allKnown && lo >= INT32_MIN && hi <= INT32_MAX;
    const Range sumRange = noWrap ? Range{lo, hi} : kFullRange;
    const VValue& d = a.value[9];
    if (d.place == Place::Known) {
        if (d.value == 0 || d.value == 1) {
            t.vload(t.accReg(), sum);
            t.accComputed(sumRange);
        } else {
            divideByConstant(t, t.accReg(), sum, d.value, false, sumRange);
            t.accComputed(noWrap && d.value > 1 ? rangeOf(lo / d.value, hi / d.value) : kFullRange);
        }
        return true;
    }
    const Xmm divisor = argumentRegister(t, a, 9, t.temp(1));
    t.vzero(t.temp(2));
    t.cmpeq(t.temp(2), t.temp(2), divisor);  // where d is 0 the sum itself (d = 1 divides)
    t.vstore(ptr[kWork + kScratchOffset + 2 * kSlot], t.temp(2));
    divideLanes(t, t.accReg(), sum, divisor, sumRange, d.range, false);
    t.vload(t.temp(2), ptr[kWork + kScratchOffset + 2 * kSlot]);
    t.select(t.accReg(), t.accReg(), sum, t.temp(2));
    t.accComputed();
    return true;
}

// The window's rows: first = row - 1, but last - 2 on the last row and first on the first.
void emitRowValues(VectorTranslator& t) {
    if (t.step.gathers || t.step.window) {
        t.mov(eax, dword[kState + kSrcRowBytes]);
        t.broadcast(t.temp(0), eax);
        t.vstore(ptr[kWork + kRowBytesOffset], t.temp(0));
    }
    if (!t.step.window) return;
    const int32_t top = t.f.top, last = wrap::sub(t.f.bottom, 1);
    t.mov(ecx, dword[kState + kRow]);
    t.lea(edx, ptr[rcx - 1]);
    t.mov(r8d, wrap::sub(last, 2));
    t.cmp(ecx, last);
    t.cmove(edx, r8d);
    t.mov(r8d, top);
    t.cmp(ecx, r8d);
    t.cmove(edx, r8d);
    t.movsxd(rdi, dword[kState + kSrcRowBytes]);
    for (int i = 0; i < 3; ++i) {
        t.lea(eax, ptr[rdx + i]);
        t.sub(eax, top);
        t.movsxd(rax, eax);
        t.imul(rax, rdi);
        t.add(rax, qword[kState + kSrcBase]);
        t.mov(qword[kWork + kWindowRowsOffset + 8 * i], rax);
    }
}

// Each lane's window columns: x - 1, but right - 3 at the last column and left at the first.
// Steps clear of both edges load the window's pixels as they lie; the others gather them.
void emitWindow(VectorTranslator& t) {
    const int32_t left = t.f.left, last = wrap::sub(t.f.right, 1);
    Label edge, loaded;
    // Clear of both edges: left < x and x + lanes - 1 < last for the step's first x.
    const int64_t lowest = int64_t{left} + 1, highest = int64_t{last} - t.lanes;
    if (lowest > highest) {
        t.jmp(edge, Xbyak::CodeGenerator::T_NEAR);
    } else {
        t.firstLane(eax, t.v(kXRaw));
        t.cmp(eax, static_cast<int32_t>(lowest));
        t.jl(edge, Xbyak::CodeGenerator::T_NEAR);
        t.cmp(eax, static_cast<int32_t>(highest));
        t.jg(edge, Xbyak::CodeGenerator::T_NEAR);
    }
    t.sub(eax, left + 1);
    t.movsxd(rcx, eax);
    for (int i = 0; i < 3; ++i) {
        t.mov(rsi, qword[kWork + kWindowRowsOffset + 8 * i]);
        for (int j = 0; j < 3; ++j) {
            t.vloadu(t.temp(0), ptr[rsi + rcx * 4 + 4 * j]);
            t.vstore(ptr[kWork + kWindowOffset + kSlot * (3 * i + j)], t.temp(0));
        }
    }
    t.jmp(loaded, Xbyak::CodeGenerator::T_NEAR);
    t.L(edge);
    const Xmm x = t.temp(0), start = t.temp(1);
    t.vload(x, ptr[kWork + kXOffset]);
    t.sub(start, x, t.constant(1));
    t.cmpeq(t.temp(2), x, t.constant(last));
    t.select(start, start, t.constant(wrap::sub(last, 2)), t.temp(2));
    t.cmpeq(t.temp(2), x, t.constant(left));
    t.select(start, start, t.constant(left), t.temp(2));
    if (left != 0) t.sub(start, start, t.constant(left));
    t.shli(start, start, 2);
    for (int i = 0; i < 3; ++i) {
        t.mov(rsi, qword[kWork + kWindowRowsOffset + 8 * i]);
        for (int j = 0; j < 3; ++j) {
            t.gather(t.temp(2), rsi, start, 1, 4 * j, t.temp(3));
            t.vstore(ptr[kWork + kWindowOffset + kSlot * (3 * i + j)], t.temp(2));
        }
    }
    t.L(loaded);
}

}  // namespace x86::vec
