// A form of translated code is the processor mode it runs in: x86-64, or 32-bit x86 in the
// Windows module. Each form has its register map (form64.h, form32.h) and its calling convention
// and rows of its own (form64.cpp, rows64.cpp, form32.cpp, rows32.cpp); the build compiles the
// form of its processor, and the shared translator sees only what is declared here.
#pragma once

#include <cstdint>

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>
#include <xbyak/xbyak_util.h>

#include "ops/machine.h"
#include "ops/native/helpers.h"

#if defined(__x86_64__)
#include "ops/native/form64.h"
#elif defined(__i386__)
#include "ops/native/form32.h"
#else
#error "translated code has no form for this processor"
#endif

namespace x86 {

class Translator;

constexpr int kPointerSize = static_cast<int>(sizeof(void*));

// ---- The calling convention.
// Saves the registers that the code uses, makes the frame and takes the state into kState.
void enterFunction(Translator& t);
// Undoes enterFunction and returns.
void leaveFunction(Translator& t);
// Calls fn with the state and the arguments that lie in the frame; its result is left in eax.
void callHelperFunction(Translator& t, Helper fn);
// The row code's entry: the destination pixel, its step and the pixel count from the caller's
// arguments, the source pixel from the state. The count is left in kRowCount.
void enterRow(Translator& t);
// After the pointers have stepped past a pixel: sets the zero flag when the row is done.
void testRowEnd(Translator& t);

// ---- The rows that each form emits inline in its own registers (calls of the interpreter's
// functions on frames too small for the inline code).
void emitPixelValues(Translator& t);  // what a pixel's rows share, before its programs run
void emitPolarM(Translator& t);       // m
void emitC2m(Translator& t);          // c2m(x, y)
void emitSample(Translator& t);       // src(x, y, z)
void emitConvolve(Translator& t);     // cnv(m11, ..., m33, d)
// Pixels that the form runs several at a time, before the pixel loop at `loop`, which does the
// rest of the row; a jump to `done` ends the row.
void emitWidePixels(Translator& t, const DecodedProgram (&programs)[4], bool single,
                    Xbyak::Label& loop, Xbyak::Label& done);

}  // namespace x86
