// Settings files (.vxs): the eight slider positions and the four formulas of a ParamBlock as
// text lines ended by a carriage return, with formulas escaped and cut into short pieces.
// Used by the editor's Load and Save and by the command-line host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/param_block.h"
#include "host/platform.h"

constexpr char kSettingsHeader[] = "%RGB-1.0";
constexpr char kSettingsExtension[] = "vxs";
constexpr int kSettingsLineCapacity = 256;  // a read line holds at most 255 bytes and its NUL
constexpr int kFormulaPieceLength = 63;
constexpr int kEscapedPieceCapacity = 4 * kFormulaPieceLength + 1;  // every byte escapes to <= 4

// Writes the bytes of text (without its NUL), then a carriage return. False when the platform
// writes fewer bytes than asked for.
bool writeSettingsLine(platform::FileHandle file, const char* text);

// Lines are read through a small buffer, but a line ends or fails exactly as if it were read
// one byte at a time. Start with {file}.
struct SettingsReader {
    platform::FileHandle file;
    int32_t position = 0;
    int32_t count = 0;
    uint8_t buffer[512] = {};
};

// Reads up to a carriage return (not stored) or until 255 bytes are stored, and ends the text
// with a NUL. Returns the number of bytes stored, or -1 when a read delivers no byte (end of
// file or error), also in the middle of a line.
int32_t readSettingsLine(SettingsReader* reader, char (&line)[kSettingsLineCapacity]);

// The escaped form of text: control bytes and bytes 128..255 as backslash escapes, quotes and
// backslashes behind a backslash. Stores only whole escapes and always ends out with a NUL
// (capacity > 0); returns the length. A piece of 63 bytes needs kEscapedPieceCapacity.
size_t escapeFormulaText(char* out, size_t capacity, const char* text);

// The text that one line stands for. The text ends at a byte 0 it produces ("\000") or at a
// backslash that ends the line. Always ends out with a NUL (capacity > 0); returns the length.
size_t unescapeFormulaText(char* out, size_t capacity, const char* line);

// The outcome is the id of the message to show: 0 success, 1025 the file cannot be opened,
// 1026 a write failed, 1027 a read failed, 1039 a formula longer than a field holds (1023
// characters) where the load refuses one.
//
// Save writes the file under a temporary name beside it and renames that over it when
// complete, so a failed write leaves the file that was there (or none) as it was. Where that
// cannot be done (a link, a device, no room for the name) it creates or empties the file itself
// and deletes it after a failed write, so a complete file or none is left. A file that cannot be
// created is left as it was.
int32_t saveSettingsFile(const char* path, const ParamBlock& params);

// What a load does with a formula longer than a field holds: keep the lines that fit in 1023
// characters, or refuse the file.
enum class LongFormulas { Cut, Refuse };

// Load changes `sliderValue` and `formula` of *params only when the whole file was read (and,
// with LongFormulas::Refuse, no formula was longer than a field); sliders are clamped to 0..255.
int32_t loadSettingsFile(const char* path, ParamBlock* params,
                         LongFormulas longFormulas = LongFormulas::Cut);
