// Values shared within a pixel and along a row. A computation met again (the same instruction on
// the same operands, anywhere in a pixel's programs) is read from the home where its first result
// was kept; one whose operands stay the same along a row is computed once per call of the row
// code, before its pixel loop, into a home.
#pragma once

#include <cstdint>

#include "ops/native/translation_plan.h"
#include "ops/native/translator.h"

namespace x86 {

// The key of the instruction at hand, when its result can be shared: it depends on nothing that
// changes within a pixel, and each of its `inputs` operands is a constant or numbered.
bool computationKey(const Translator& t, uint8_t op, int32_t operand, Key& key, int& inputs);
// A computation already kept in a home: its operands are dropped and the home becomes the
// accumulator. False when there is none (always in the count pass).
bool reuseComputation(Translator& t, const Key& key, int inputs);
// After a computation: its result gets a value number, and a home when it comes again.
void keepComputation(Translator& t, const Key& key);
// Computes the row invariants that the count pass found into homes: in the row code, before the
// pixel loop.
void hoistRowInvariants(Translator& t);

// The pixel address of `src` depends on x and y alone, so the calls that differ only in the
// channel (one per channel program) share it, in two homes. The key of the address from the x
// and y at these stack positions, when both are constants or numbered:
bool addressKey(const Translator& t, int xSlot, int ySlot, Key& key);
// The first home of an address kept before, which is read now; or -1.
int sharedAddress(Translator& t, const Key& key);
// After an address is computed: the first home to store it in, or -1 when it is not kept or
// never read.
int keepAddress(Translator& t, const Key& key);

}  // namespace x86
