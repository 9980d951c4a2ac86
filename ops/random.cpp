// Seeding of the per-frame random generator; the draw itself is inline in the header.
#include "ops/random.h"

namespace {
constexpr uint32_t kSeedConstant = 161803398;
}

void seedRandom(int32_t seed, FilterState& s) {
    // All steps wrap: unlike the published generator, nothing is brought back into a
    // non-negative range, so entries and raw values cover the whole 32-bit range.
    uint32_t mj = kSeedConstant - (static_cast<uint32_t>(seed) & 32767u);
    s.rndTable[55] = static_cast<int32_t>(mj);
    uint32_t mk = 1;
    for (int i = 1; i <= 54; ++i) {
        const int k = (21 * i) % 55;
        s.rndTable[k] = static_cast<int32_t>(mk);
        mk = mj - mk;
        mj = static_cast<uint32_t>(s.rndTable[k]);
    }
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 1; i <= 55; ++i) {
            const uint32_t other = static_cast<uint32_t>(s.rndTable[1 + (i + 30) % 55]);
            s.rndTable[i] = static_cast<int32_t>(static_cast<uint32_t>(s.rndTable[i]) - other);
        }
    }
}
