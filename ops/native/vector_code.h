// Row code over several pixels of a row at once: 8 with AVX2, 4 with SSE4.1, chosen when the
// processor is first asked. It gives the scalar code's results bit for bit, for programs whose
// every row has a vector form and that store in no cell; the engine runs the rest as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/filter_state.h"
#include "ops/machine.h"
#include "ops/native/native_code.h"

// What the row code reads besides the state and the destination.
struct VectorRowArgs {
    const int32_t* random;  // the raw values of rnd for the call's first pixel, in draw order
    uint8_t* workspace;     // kVectorWorkspaceBytes, aligned to kVectorAlignment
};

constexpr size_t kVectorAlignment = 32;
constexpr size_t kVectorWorkspaceBytes = size_t{48} << 10;

// Runs `count` pixels (a multiple of the lane count) from the state's `column` and `srcPixel`,
// storing them at dst, 4 bytes apart. The state is only read. A pixel's lanes never look at
// each other: a lane past the row's end computes what the caller put there and is dropped.
using VectorRowFunction = void (*)(FilterState* state, uint8_t* dst, intptr_t count,
                                   const VectorRowArgs* args);

struct VectorRow {
    std::shared_ptr<const NativeCodeBlock> code;
    VectorRowFunction run = nullptr;  // nullptr: no vector code
    int lanes = 0;                    // pixels per step
    int32_t drawsPerPixel = 0;        // raw values of rnd that each pixel takes
    // Source pixels are gathered by their offset from srcBase in 32 bits: the caller makes sure
    // that every offset of the frame fits.
    bool gathersByOffset = false;
};

// Pixels the vector code takes at once on this processor: 8, 4, or 0 (none; also when
// TINCTOR_VECTOR=0 or translation is off).
int vectorLanes();
// Tests choose the form: 8 or 4 (when the processor has it), or 0 for none. -1: as found.
void setVectorLanes(int lanes);
// Tests choose the AVX2 form's gathers: 1 vpgatherdd, 0 the lanes' loads one by one, -1 as
// suits the processor.
void setVectorGathers(int how);

// Vector row code for the programs (only programs[3] when single), with the same folded values
// as nativeRowFor; empty when a program has a row without a vector form or stores in a cell.
VectorRow vectorRowFor(const DecodedProgram (&programs)[4], bool single, const FilterState& state);
