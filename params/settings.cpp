// Writing and reading settings files: the line format, the formula escapes, save and load.
#include "params/settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "resources/h/resource.h"

namespace {

using platform::FileHandle;

constexpr int kSliderCount = 8;
constexpr int kFormulaCount = 4;
constexpr int kMaxFormulaLength = kFormulaCapacity - 1;
constexpr uint8_t kLineEnd = 13;

// The control bytes that escape as a backslash and a letter; read back the same way.
struct LetterEscape {
    uint8_t byte;
    char letter;
};
// clang-format off
constexpr LetterEscape kLetterEscapes[] = {
    {8, 'b'}, {9, 't'}, {10, 'n'}, {11, 'v'}, {12, 'f'}, {13, 'r'},
};
// clang-format on

char letterFor(uint8_t byte) {
    for (const LetterEscape& e : kLetterEscapes) {
        if (e.byte == byte) return e.letter;
    }
    return 0;
}

int byteForLetter(char letter) {
    for (const LetterEscape& e : kLetterEscapes) {
        if (e.letter == letter) return e.byte;
    }
    return -1;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

bool writeBytes(FileHandle file, const void* bytes, int32_t count) {
    return platform::fileWrite(file, bytes, count) == count;
}

bool writeHeader(FileHandle file) {
    return writeSettingsLine(file, kSettingsHeader);
}

// The count byte, then the value in decimal: 128 becomes the bytes 3, '1', '2', '8'. The count
// is never 0, so the line's text holds no NUL.
bool writeSliderLine(FileHandle file, int32_t value) {
    char text[16] = {};
    const std::to_chars_result r = std::to_chars(text + 1, text + sizeof text - 1, value);
    text[0] = static_cast<char>(r.ptr - (text + 1));
    *r.ptr = 0;
    return writeSettingsLine(file, text);
}

// Pieces of 63 characters, then the empty line that ends the formula. A field without its NUL
// is taken as its first 1023 characters, which is all that a load can give back.
bool writeFormula(FileHandle file, const char* formula) {
    const size_t length = strnlen(formula, kMaxFormulaLength);
    size_t offset = 0;
    size_t pieceLength = 0;
    do {
        pieceLength = length - offset;
        if (pieceLength > kFormulaPieceLength) pieceLength = kFormulaPieceLength;
        char piece[kFormulaPieceLength + 1] = {};
        std::memcpy(piece, formula + offset, pieceLength);
        char escaped[kEscapedPieceCapacity];
        escapeFormulaText(escaped, sizeof escaped, piece);
        if (!writeSettingsLine(file, escaped)) return false;
        offset += pieceLength;
    } while (pieceLength > 0);
    return true;
}

bool writeSettings(FileHandle file, const ParamBlock& params) {
    if (!writeHeader(file)) return false;
    for (int i = 0; i < kSliderCount; ++i) {
        if (!writeSliderLine(file, params.sliderValue[i])) return false;
    }
    for (int i = 0; i < kFormulaCount; ++i) {
        if (!writeFormula(file, params.formula[i])) return false;
    }
    return true;
}

// Leading blanks, a sign, then digits up to the first other character; no digits give 0. The
// value saturates while it is read, so no digit string overflows, then is clamped to 0..255.
int32_t parseSliderValue(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 255) value = 256;
    }
    if (negative) return 0;
    return value > 255 ? 255 : value;
}

// What a load builds before anything reaches the caller's block.
struct LoadedSettings {
    int32_t sliderValue[kSliderCount];
    char formula[kFormulaCount][kFormulaCapacity];
    bool formulaCut;  // a formula lost lines that did not fit
};

bool readHeader(SettingsReader* reader) {
    char line[kSettingsLineCapacity];
    const int32_t length = readSettingsLine(reader, line);
    constexpr int32_t kHeaderLength = sizeof kSettingsHeader - 1;
    return length == kHeaderLength && std::memcmp(line, kSettingsHeader, kHeaderLength) == 0;
}

// The first byte is the count byte, dropped whatever its value (even a 0), unread otherwise.
bool readSliderLine(SettingsReader* reader, int32_t* value) {
    char line[kSettingsLineCapacity];
    const int32_t length = readSettingsLine(reader, line);
    if (length < 0) return false;
    *value = length == 0 ? 0 : parseSliderValue(line + 1);
    return true;
}

// Lines up to the first one whose text is empty. Once the running length reaches 1024 no
// later line of the formula fits, even a short one; the length stops growing there, so no
// number of dropped lines can overflow it. *cut tells whether a line was dropped.
bool readFormula(SettingsReader* reader, char (&formula)[kFormulaCapacity], bool* cut) {
    size_t running = 0;
    for (;;) {
        char line[kSettingsLineCapacity];
        if (readSettingsLine(reader, line) < 0) return false;
        char text[kSettingsLineCapacity];
        const size_t length = unescapeFormulaText(text, sizeof text, line);
        if (length == 0) {
            if (running >= kFormulaCapacity) *cut = true;
            return true;
        }
        if (running + length < kFormulaCapacity) std::memcpy(formula + running, text, length);
        running += length;
        if (running > kFormulaCapacity) running = kFormulaCapacity;
    }
}

bool readSettings(SettingsReader* reader, LoadedSettings* loaded) {
    if (!readHeader(reader)) return false;
    for (int i = 0; i < kSliderCount; ++i) {
        if (!readSliderLine(reader, &loaded->sliderValue[i])) return false;
    }
    for (int i = 0; i < kFormulaCount; ++i) {
        if (!readFormula(reader, loaded->formula[i], &loaded->formulaCut)) return false;
    }
    return true;
}

}  // namespace

bool writeSettingsLine(FileHandle file, const char* text) {
    const size_t length = std::strlen(text);
    if (length > INT32_MAX) return false;
    return writeBytes(file, text, static_cast<int32_t>(length)) && writeBytes(file, &kLineEnd, 1);
}

int32_t readSettingsLine(SettingsReader* reader, char (&line)[kSettingsLineCapacity]) {
    int32_t stored = 0;
    line[0] = 0;
    while (stored < kSettingsLineCapacity - 1) {
        if (reader->position == reader->count) {
            const int32_t n = platform::fileRead(reader->file, reader->buffer,
                                                 static_cast<int32_t>(sizeof reader->buffer));
            if (n <= 0 || n > static_cast<int32_t>(sizeof reader->buffer)) {
                reader->position = reader->count = 0;
                line[stored] = 0;
                return -1;
            }
            reader->position = 0;
            reader->count = n;
        }
        const uint8_t byte = reader->buffer[reader->position++];
        if (byte == kLineEnd) break;
        line[stored++] = static_cast<char>(byte);
    }
    line[stored] = 0;
    return stored;
}

size_t escapeFormulaText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return 0;
    size_t length = 0;
    for (const char* p = text; *p != 0; ++p) {
        const auto byte = static_cast<uint8_t>(*p);
        char escape[4] = {};
        size_t n = 0;
        if (const char letter = letterFor(byte); letter != 0) {
            escape[n++] = '\\';
            escape[n++] = letter;
        } else if (byte < 32 || byte >= 128) {
            escape[n++] = '\\';
            escape[n++] = static_cast<char>('0' + (byte >> 6));
            escape[n++] = static_cast<char>('0' + ((byte >> 3) & 7));
            escape[n++] = static_cast<char>('0' + (byte & 7));
        } else if (byte == '"' || byte == '\'' || byte == '\\') {
            escape[n++] = '\\';
            escape[n++] = static_cast<char>(byte);
        } else {
            escape[n++] = static_cast<char>(byte);
        }
        if (length + n >= capacity) break;
        std::memcpy(out + length, escape, n);
        length += n;
    }
    out[length] = 0;
    return length;
}

size_t unescapeFormulaText(char* out, size_t capacity, const char* line) {
    if (capacity == 0) return 0;
    size_t length = 0;
    const char* p = line;
    while (*p != 0 && length + 1 < capacity) {
        int byte = static_cast<uint8_t>(*p++);
        if (byte == '\\') {
            if (*p == 0) break;  // a backslash that ends the line stands for nothing
            if (isOctalDigit(*p)) {
                byte = 0;
                for (int digits = 0; digits < 3 && isOctalDigit(*p); ++digits) {
                    byte = byte * 8 + (*p++ - '0');
                }
                byte &= 0xFF;  // "\777" is 511: the byte is 255
            } else if (const int control = byteForLetter(*p); control >= 0) {
                byte = control;
                ++p;
            } else {
                byte = static_cast<uint8_t>(*p++);
            }
        }
        if (byte == 0) break;  // nothing after it would be part of the text
        out[length++] = static_cast<char>(byte);
    }
    out[length] = 0;
    return length;
}

namespace {

constexpr size_t kTemporaryPathCapacity = 4096;

// The whole file under a name of its own beside `path`, renamed over it only when complete: a
// failed write (a full disk) leaves the file that was there as it was. False with *failed unset
// when that cannot be done here (no such name free or creatable, a target that cannot be
// replaced in one step); the caller then writes in place.
bool saveBeside(const char* path, const ParamBlock& params, bool* failed) {
    constexpr char kSuffix[] = ".tinctor-tmp";
    char temporary[kTemporaryPathCapacity];
    const size_t length = std::strlen(path);
    if (length + sizeof kSuffix > sizeof temporary) return false;
    std::memcpy(temporary, path, length);
    std::memcpy(temporary + length, kSuffix, sizeof kSuffix);
    if (platform::fileExists(temporary)) return false;  // never another's file
    const FileHandle file = platform::fileCreate(temporary);
    if (file == platform::kNoFile) return false;
    const bool written = writeSettings(file, params);
    platform::fileClose(file);
    if (written && platform::fileReplace(temporary, path)) return true;
    const int error = errno;  // the reason of the failed write, for a host that shows it
    platform::fileDelete(temporary);
    errno = error;
    *failed = !written;
    return !written;
}

}  // namespace

int32_t saveSettingsFile(const char* path, const ParamBlock& params) {
    if (path == nullptr) return IDS_OPEN_ERROR;
    bool failed = false;
    if (saveBeside(path, params, &failed)) return failed ? IDS_WRITE_ERROR : 0;
    const FileHandle file = platform::fileCreate(path);
    if (file == platform::kNoFile) return IDS_OPEN_ERROR;
    const bool written = writeSettings(file, params);
    platform::fileClose(file);
    if (!written) {
        platform::fileDelete(path);
        return IDS_WRITE_ERROR;
    }
    return 0;
}

int32_t loadSettingsFile(const char* path, ParamBlock* params, LongFormulas longFormulas) {
    if (path == nullptr || params == nullptr) return IDS_OPEN_ERROR;
    const FileHandle file = platform::fileOpenRead(path);
    if (file == platform::kNoFile) return IDS_OPEN_ERROR;
    SettingsReader reader{file};
    LoadedSettings loaded{};
    const bool read = readSettings(&reader, &loaded);
    platform::fileClose(file);
    if (!read) return IDS_READ_ERROR;
    if (loaded.formulaCut && longFormulas == LongFormulas::Refuse) return IDS_LONG_FORMULA_FILE;
    // Whole fields, so no tail of an older, longer formula stays behind its NUL.
    for (int i = 0; i < kSliderCount; ++i) params->sliderValue[i] = loaded.sliderValue[i];
    std::memcpy(params->formula, loaded.formula, sizeof loaded.formula);
    return 0;
}
