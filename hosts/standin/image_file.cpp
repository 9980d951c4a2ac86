// BMP, PNG and raw frame files of the stand-in host.
#include "hosts/standin/image_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Reads and writes the host's picture files and interprets the path patterns that name them. In
// memory a picture is packed top-down BGRA, 4 bytes per pixel; readBmp brings both row orders and
// both depths to that form, and the writers start from it. Both writers check every write and the
// close, and remove the file when one fails, so a partial picture is not left behind. writePng
// builds the whole file in memory from chunks, using stored zlib blocks so that no compressor is
// needed. The path functions let callers tell a raw file from a numbered sequence.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t readU32(const uint8_t* p) {
    // The top byte is widened before the shift because p[3] << 24 in a signed int could overflow.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
// Keeps a 4-byte-per-pixel picture within 16384 * 16384 * 4 = 1 GiB, which still fits a 32-bit
// size_t.
constexpr int kMaxSide = 16384;

}  // namespace

bool readBmp(const std::string& path, Picture* picture, std::string* error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *error = "cannot open " + path;
        return false;
    }
    uint8_t head[kFileHeaderSize + kInfoHeaderSize];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || head[0] != 'B' ||
        head[1] != 'M') {
        *error = path + " is not a BMP file";
        return false;
    }
    // Fields are picked out of the header by byte offset, which avoids struct padding and
    // byte-order concerns.
    const uint32_t dataOffset = readU32(head + 10);
    const auto width = static_cast<int32_t>(readU32(head + 18));
    const auto rawHeight = static_cast<int32_t>(readU32(head + 22));
    const uint16_t bits = readU16(head + 28);
    const uint32_t compression = readU32(head + 30);
    // A negative height marks a BMP whose first stored row is the top one.
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        (bits != 24 && bits != 32) || compression != 0) {
        *error = path + ": only uncompressed 24- or 32-bit BMP files are read";
        return false;
    }
    const size_t bytesPerPixel = bits / 8;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 +
    // 3) & ~3 gives 16.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
    if (std::fseek(f.get(), static_cast<long>(dataOffset), SEEK_SET) != 0 ||
        std::fread(rows.data(), 1, rows.size(), f.get()) != rows.size()) {
        *error = path + " is cut short";
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in =
            rows.data() + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint8_t* out = picture->pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // A 24-bit file has no alpha, so its pixels become opaque.
            out[3] = bytesPerPixel == 4 ? in[3] : 255;
        }
    }
    return true;
}

bool writeBmp(const std::string& path, int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0) return false;
    const uint32_t imageSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    uint8_t head[kFileHeaderSize + kInfoHeaderSize] = {};
    head[0] = 'B';
    head[1] = 'M';
    // For 64x48 the image takes 12288 bytes and the file 54 more, 12342 in all. With 32 bits per
    // pixel no row padding is needed.
    putU32(head + 2, sizeof head + imageSize);
    putU32(head + 10, sizeof head);
    putU32(head + 14, kInfoHeaderSize);
    putU32(head + 18, static_cast<uint32_t>(width));
    putU32(head + 22, static_cast<uint32_t>(-height));  // top-down: rows as they lie in memory
    putU16(head + 26, 1);
    putU16(head + 28, 32);
    putU32(head + 34, imageSize);
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    bool ok = std::fwrite(head, 1, sizeof head, f.get()) == sizeof head &&
              std::fwrite(pixels, 1, imageSize, f.get()) == imageSize;
    // release() hands the file over so that the result of the close can be seen and the destructor
    // does not close it again. The close stands before && so that it happens even after a failed
    // write.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

namespace {

// Bitwise CRC-32 as PNG uses it, with the register inverted before and after. To continue over
// more data, pass the previous result as crc.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length counts the data alone, while the checksum covers the four type letters and the data;
// start marks where that range begins.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: pictures of dialogs are small.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    // The largest block that the 16-bit length of a stored block can express.
    constexpr size_t kBlock = 65535;
    size_t at = 0;
    // The body runs once even for empty input, because the stream needs a final block. 70000 bytes
    // give a block of 65535 with flag 0 and one of 4465 with flag 1.
    do {
        const size_t n = raw.size() - at < kBlock ? raw.size() - at : kBlock;
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, low byte first in both, which lets a decoder
        // check it.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                   raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 over the uncompressed bytes. Unlike the block lengths it is stored high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Turns BGR into RGB and drops alpha.
            raw.push_back(row[4 * x + 2]);
            raw.push_back(row[4 * x + 1]);
            raw.push_back(row[4 * x]);
        }
    }
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", storedZlib(raw));
    putChunk(file, "IEND", {});
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f.get()) == file.size();
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool isRawPath(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 5);
    // The ending is compared in lower case, so "OUT.BGRA" counts as raw too.
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bgra";
}

bool isSequencePattern(const std::string& pattern) {
    const size_t at = pattern.find('%');
    if (at == std::string::npos) return false;
    size_t i = at + 1;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    // Exactly one number field and no other conversion, so the name is safe to format.
    return i < pattern.size() && pattern[i] == 'd' && pattern.find('%', i) == std::string::npos;
}

// Expects a pattern that isSequencePattern accepts. For "in%03d.bmp" and index 7 the digits give
// zeros = true and width 3, so "7" becomes "007" and the name "in007.bmp". Without a leading zero
// the padding is spaces, and a number wider than the field is kept whole.
std::string sequenceName(const std::string& pattern, int index) {
    // Formatted by hand: the pattern is the user's, never a format string.
    const size_t at = pattern.find('%');
    size_t i = at + 1;
    const bool zeros = i < pattern.size() && pattern[i] == '0';
    size_t width = 0;
    while (pattern[i] >= '0' && pattern[i] <= '9') width = width * 10 + (pattern[i++] - '0');
    std::string number = std::to_string(index);
    if (number.size() < width) number.insert(0, width - number.size(), zeros ? '0' : ' ');
    // After the digits i stands on the 'd', so the tail starts one past it.
    return pattern.substr(0, at) + number + pattern.substr(i + 1);
}
