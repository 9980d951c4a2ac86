// The per-frame random generator behind `rnd`: a subtractive generator (seed constant 161803398,
// 55 entries, indexes 31 apart) in plain 32-bit wrapping arithmetic, seeded again every frame.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "ops/functions.h"

// Fills entries 1..55 of the state's rndTable from the low 15 bits of seed. The caller resets
// rndIndexA to 0 and rndIndexB to 31 beside it.
void seedRandom(int32_t seed, FilterState& s);

// One step of the generator: the raw value, over the whole signed 32-bit range.
inline int32_t drawRandom(FilterState& s) {
    // Indexes outside 0..55 can only come from a corrupted state; they restart at 1, which
    // keeps every table access inside the table.
    const int32_t a = s.rndIndexA >= 0 && s.rndIndexA < 55 ? s.rndIndexA + 1 : 1;
    const int32_t b = s.rndIndexB >= 0 && s.rndIndexB < 55 ? s.rndIndexB + 1 : 1;
    s.rndIndexA = static_cast<int16_t>(a);
    s.rndIndexB = static_cast<int16_t>(b);
    const int32_t x = wrap::sub(s.rndTable[a], s.rndTable[b]);
    s.rndTable[a] = x;
    return x;
}

// `rnd`(a, b): a value in a..b, 0 for an empty range. Draws on every call, also for an empty
// range, so the sequence does not depend on the arguments.
inline int32_t fnRnd(FilterState& s, int32_t a, int32_t b) {
    const int32_t x = drawRandom(s);
    const int32_t span = wrap::sub(b, a);
    if (span < 0) return 0;
    // n reaches 2^31 for the widest range, so the reduction is done in 64 bits. A negative raw
    // value is brought into 0..n-1 as well (the remainder alone would fall below a).
    const int64_t n = static_cast<int64_t>(span) + 1;
    int64_t r = static_cast<int64_t>(x) % n;
    if (r < 0) r += n;
    return wrap::add(a, static_cast<int32_t>(r));
}
