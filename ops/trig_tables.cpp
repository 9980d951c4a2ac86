// The trigonometry tables: their entry rules, the resources made from them, and loading the
// tables into a filter state at setup.
#include "ops/trig_tables.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/filter_state.h"
#include "host/module_resource.h"

int16_t cosineEntry(int i) {
    return static_cast<int16_t>(
        std::lround(16384.0 * std::cos(2.0 * std::numbers::pi * i / 1024.0)));
}

uint16_t arctanEntry(int k) {
    return static_cast<uint16_t>(std::lround(65536.0 * std::atan((k + 1) / 1024.0)));
}

uint16_t vectorEntry(int q) {
    const double ratio = q / 1024.0;
    return static_cast<uint16_t>(std::floor(65536.0 * (std::sqrt(1.0 + ratio * ratio) - 1.0)) + 32);
}

namespace {

template <int N>
void putLittleEndian16(uint8_t (&out)[N], int index, uint16_t value) {
    out[2 * index] = static_cast<uint8_t>(value & 0xFF);
    out[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void writeCosineResource(uint8_t (&out)[kCosineResourceSize]) {
    for (int i = 0; i < 256; ++i) putLittleEndian16(out, i, static_cast<uint16_t>(cosineEntry(i)));
}

void writeArctanResource(uint8_t (&out)[kArctanResourceSize]) {
    for (int k = 0; k < 1024; ++k) putLittleEndian16(out, k, arctanEntry(k));
}

void writeVectorResource(uint8_t (&out)[kVectorResourceSize]) {
    for (int q = 0; q < 1024; ++q) putLittleEndian16(out, q, vectorEntry(q));
}

void loadTrigTables(FilterState* state) {
    // The tables are byte-packed inside the state, so they are filled through local copies.
    int16_t sine[1024];
    std::memcpy(sine, state->sineTable, sizeof sine);
    if (copyModuleResource(platform::kRcData, platform::resNamed("COSINE"), sine,
                           kCosineResourceSize)) {
        // The resource holds a quarter turn; the rest follows by symmetry.
        sine[256] = 0;
        for (int j = 0; j < 256; ++j) {
            sine[256 + j] = static_cast<int16_t>(-sine[256 - j]);
            sine[512 + j] = static_cast<int16_t>(-sine[j]);
            sine[768 + j] = sine[256 - j];
        }
        std::memcpy(state->sineTable, sine, sizeof sine);
    }
    copyModuleResource(platform::kRcData, platform::resNamed("ARCTAN"), state->arctanTable,
                       kArctanResourceSize);
    copyModuleResource(platform::kRcData, platform::resNamed("VECTOR"), state->vectorTable,
                       kVectorResourceSize);
}
