// What the files of vector emitters share: operands into registers, the binary operators, the
// divisions, and the rows that each file emits (vector_emitters.cpp holds the table).
#pragma once

#include <cstdint>

#include "ops/native/vector_translator.h"

namespace x86::vec {

// ---- Operands. Position -1 is the accumulator, else the stack position.
inline bool inVectorRegister(const VValue& v, int position) {
    return v.place == Place::Computed && (position < 0 || VectorTranslator::inRegister(position));
}
// A register that holds v: its own, or `temp` loaded with it.
Xmm registerOf(VectorTranslator& t, const VValue& v, int position, const Xmm& temp);
// The n - 1 values below the accumulator and the accumulator, popped: argument k (0-based) in
// register temp(k) (or where it already is, for those in registers) after the call.
struct Arguments {
    VValue value[10];
    int position[10];
    int count;
};
Arguments popArguments(VectorTranslator& t, int n);
Xmm argumentRegister(VectorTranslator& t, const Arguments& a, int k, const Xmm& temp);
VectorTranslator::Source argumentSource(VectorTranslator& t, const Arguments& a, int k,
                                        const Xmm& temp);

// d = each lane of a shifted by its own count (0..31) of `counts`: AVX2 shifts them at once,
// SSE4.1 one lane at a time through the workspace's scratch vectors.
void shiftLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& counts, bool left);
// d = byte z (0..3, known) of each pixel in `pixels`.
void byteOfPixels(VectorTranslator& t, const Xmm& d, const Xmm& pixels, int z);
// d = byte z of each pixel, z a vector of 0..3 already clamped (clobbers z).
void byteOfPixelsAt(VectorTranslator& t, const Xmm& d, const Xmm& pixels, const Xmm& z);

// Interval arithmetic on ranges: the result's range, or kFullRange where 32 bits overflow.
Range rangeOf(int64_t lo, int64_t hi);
inline bool nonNegative(Range r) {
    return r.lo >= 0;
}
inline int64_t magnitudeOf(Range r) {
    return r.lo < 0 ? (-r.lo > r.hi ? -r.lo : r.hi) : r.hi;
}

// ---- Binary operators (vector_binary.cpp): l op r, fused (r the literal) or both on the stack.
bool emitVectorBinary(VectorTranslator& t, Op op, bool fused, int32_t operand);

// ---- Divisions (vector_division.cpp). d = n / divisor or n % divisor, rounded toward zero,
// with the language's answers for 0 and -1; `n` keeps its value unless it is d.
void divideByConstant(VectorTranslator& t, const Xmm& d, const Xmm& n, int32_t divisor,
                      bool remainder, Range nRange);
// d = a / b lane by lane, exact for every pair (0 for b = 0, -2147483648 / -1 wraps). Uses
// temps 2..5; a and b are not changed. `remainder` gives a % b instead.
void divideLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& b, Range aRange,
                 Range bRange, bool remainder);
// d = floor(a / b) for b in 1..2^31 as an unsigned value (a signed): the reduction of rnd.
void floorDivideLanes(VectorTranslator& t, const Xmm& d, const Xmm& a, const Xmm& b);

// ---- Rows of their own files.
bool emitLuma(VectorTranslator& t, int32_t wr, int32_t wg, int32_t wb, Range range);
bool emitSample(VectorTranslator& t);                  // src(x, y, z)
bool emitRadial(VectorTranslator& t, bool rad1);       // rad(dir, dist, z)
bool emitConvolve(VectorTranslator& t);                // cnv(m11, ..., m33, d)
bool emitTrig(VectorTranslator& t, Op op);             // sin, cos, tan
bool emitPolarComponent(VectorTranslator& t, bool y);  // r2x, r2y
bool emitC2m(VectorTranslator& t);
bool emitC2d(VectorTranslator& t);
bool emitPolarValue(VectorTranslator& t, bool direction);  // m, d: lazy loads of the step's
bool emitSquareRoot(VectorTranslator& t);
bool emitRandom(VectorTranslator& t);
// d = r2x(dir, dist), or r2y: dist times the table entry at dir, to the nearest integer. Uses
// temps 3..5; d, dir and dist are other registers.
void polarComponent(VectorTranslator& t, const Xmm& d, const Xmm& dir, const Xmm& dist, bool y,
                    Range distRange);
// d = polarLength(h, v) and d = polarAngle(h, v), lane by lane. Use temps 2..5; h and v are
// other registers, read before d is written.
void polarLength(VectorTranslator& t, const Xmm& d, const Xmm& h, const Xmm& v, Range hRange,
                 Range vRange);
void polarAngle(VectorTranslator& t, const Xmm& d, const Xmm& h, const Xmm& v);
// Before the step loop: the values of the row (its source step, the window's rows, the vertical
// parts of m and d). Then, in each step before the programs run: x, m, d and the window.
void emitRowValues(VectorTranslator& t);
void emitPolarRowValues(VectorTranslator& t);
void emitStepValues(VectorTranslator& t);
void emitWindow(VectorTranslator& t);

}  // namespace x86::vec
