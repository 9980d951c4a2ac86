// Frames as files: 32-bit BMP pictures (read also 24-bit), PNG pictures (written only), and raw
// BGRA frames back to back.
// A frame in memory is width x height pixels of 4 bytes (B, G, R, A), rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows from the top, 4 bytes a pixel
};

// Reads a BMP of 24 or 32 bits a pixel, uncompressed, either row order. 24-bit pixels get alpha
// 255. False, with a reason, when the file is missing or not such a BMP.
bool readBmp(const std::string& path, Picture* picture, std::string* error);

// Writes a 32-bit BMP that keeps the alpha bytes.
bool writeBmp(const std::string& path, int width, int height, const uint8_t* pixels);

// Writes an RGB PNG (alpha is dropped).
bool writePng(const std::string& path, int width, int height, const uint8_t* pixels);

// Does the name end in ".bgra" (any letter case)?
bool isRawPath(const std::string& path);

// Does the name hold a printf number field, as an image sequence's does ("frame%03d.bmp")?
bool isSequencePattern(const std::string& pattern);

// The name of picture `index` of a sequence.
std::string sequenceName(const std::string& pattern, int index);
