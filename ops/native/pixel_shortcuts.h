// Shortcuts across channels and pixels that both forms take, with the registers each form gives
// them: the window of `cnv` summed in all four channels at once, and programs that only copy or
// invert their own bytes, run four pixels at a time.
#pragma once

#include <array>
#include <cstdint>

#include "ops/native/translator.h"

namespace x86 {

// Does the processor have SSE4.1 (pmovzxbd, pmulld)?
bool hasSse41();

// Sums the window at `base`, rows `step` bytes apart, in all four channels with the coefficients
// given, into the frame's window sums (SSE4.1). ecx and xmm0 to xmm2 are scratch.
void sumWindowOfAllChannels(Translator& t, const std::array<int32_t, 9>& coefficients,
                            const Xbyak::Reg& base, const Xbyak::Reg& step);

// Is each of the four programs its own channel's byte or 255 minus it? Then a pixel is its
// source pixel xor the returned mask (255 - b is b ^ 255 for a byte, and needs no clamp).
bool bytewisePrograms(const DecodedProgram (&programs)[4], uint32_t& mask);

}  // namespace x86
