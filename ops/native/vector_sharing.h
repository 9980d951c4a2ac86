// Values shared within a step and along a row in vector code, as the scalar translator shares
// them within a pixel (value_sharing.h): a computation met again is read from the home where
// its first result was kept, and one whose operands stay the same along a row is computed once
// per call of the row code, before its step loop, into a home.
#pragma once

#include <cstdint>

#include "ops/native/vector_translator.h"

namespace x86::vec {

// The key of the instruction at hand, when its result can be shared: it depends on nothing that
// changes within a step, and each of its `inputs` operands is a constant or numbered.
bool vectorKey(const VectorTranslator& t, uint8_t op, int32_t operand, Key& key, int& inputs);
// A computation already kept in a home: its operands are dropped and the home becomes the
// accumulator. False when there is none (always in the count pass).
bool reuseVector(VectorTranslator& t, const Key& key, int inputs);
// After a computation: its result gets a value number, and a home when it comes again.
void keepVector(VectorTranslator& t, const Key& key);
// Computes the row invariants that the count pass found into homes, before the step loop. False
// when an emitter has no vector form for one.
bool hoistVectorInvariants(VectorTranslator& t);

}  // namespace x86::vec
