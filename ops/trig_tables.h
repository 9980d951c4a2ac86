// The three lookup tables of the polar and trigonometry rows: their rules, the resources that
// carry them ("COSINE", "ARCTAN", "VECTOR") and their loading at setup.
#pragma once

#include <cstdint>

struct FilterState;

constexpr int kCosineResourceSize = 512;   // entries 0..255 of the cosine table, int16
constexpr int kArctanResourceSize = 2048;  // 1024 uint16
constexpr int kVectorResourceSize = 2048;  // 1024 uint16

// The entry rules, evaluated in double precision.
int16_t cosineEntry(int i);   // 16384 * cos(2 pi i / 1024), rounded
uint16_t arctanEntry(int k);  // 65536 * atan((k + 1) / 1024), rounded
uint16_t vectorEntry(int q);  // floor(65536 * (sqrt(1 + (q / 1024)^2) - 1)) + 32

// The resources' bytes, little-endian.
void writeCosineResource(uint8_t (&out)[kCosineResourceSize]);
void writeArctanResource(uint8_t (&out)[kArctanResourceSize]);
void writeVectorResource(uint8_t (&out)[kVectorResourceSize]);

// Fills sineTable (from a quarter turn by symmetry), arctanTable and vectorTable from the
// module's resources. A missing resource leaves its table as it was.
void loadTrigTables(FilterState* state);
