// Channel programs as machine code for the host processor: the translation of decoded programs,
// a cache of the translated code shared by every filter state, and the switch that turns it
// off. The interpreter stays the reference; translated code gives its results bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/filter_state.h"
#include "ops/machine.h"

// Runs `count` pixels of a row from the state's current `column` and `srcPixel`, which it
// advances, storing each pixel's clamped results at dst and stepping dst by dstStep bytes.
using NativeRowFunction = void (*)(FilterState* state, uint8_t* dst, intptr_t count,
                                   intptr_t dstStep);
// Runs one program on the state and returns its result, as runProgram does.
using NativeProgramFunction = int32_t (*)(FilterState* state);

struct NativeCodeBlock;  // one sealed mapping of code, unmapped when its last user lets go

struct NativeRow {
    std::shared_ptr<const NativeCodeBlock> code;
    NativeRowFunction run = nullptr;  // nullptr: no native code, interpret
};

struct NativeProgram {
    std::shared_ptr<const NativeCodeBlock> code;
    NativeProgramFunction run = nullptr;
};

// True when this build and processor run translated code and TINCTOR_INTERPRET is not 1.
bool nativeCodeEnabled();

// The row code for the four decoded programs (only programs[3] when single), with the values
// that stay fixed for a render folded in from the state: bounds, channel range, frame range and
// sliders. The state must keep those values while the code runs. Empty when translation is not
// possible; the caller then interprets.
NativeRow nativeRowFor(const DecodedProgram (&programs)[4], bool single, const FilterState& state);

// The code for one program, run with the state's current channel (folded in as well).
NativeProgram nativeProgramFor(const DecodedProgram& program, const FilterState& state);

// The cache of translated code, bounded in entries and bytes.
struct NativeCacheStats {
    size_t entries;
    size_t codeBytes;
    uint64_t translations;  // since the module was loaded
};
NativeCacheStats nativeCacheStats();
void nativeCacheClear();
