// The builder's view of a module file, with every read checked against the file's size.
#include "tests/win32/pe_image.h"

#include <cstdio>
#include <cstring>

namespace pe_reader {

namespace {

// Written with a subtraction because at + n could wrap around. With 100 bytes, at 98 and n 4, the
// test is 4 <= 2 and fails.
bool has(const std::vector<uint8_t>& f, uint64_t at, uint64_t n) {
    return at <= f.size() && n <= f.size() - at;
}
// Reads outside the file give 0, so a count read there is 0 and its loop does not run. The top
// byte is widened first, since shifting it as an int could reach the sign bit.
uint32_t u32(const std::vector<uint8_t>& f, uint64_t at) {
    if (!has(f, at, 4)) return 0;
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}
uint16_t u16(const std::vector<uint8_t>& f, uint64_t at) {
    if (!has(f, at, 2)) return 0;
    return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

// In a resource directory this bit marks a name given as a string, or a target that is another
// directory. The other 31 bits are then an offset from the root.
constexpr uint32_t kHighBit = 0x80000000u;

}  // namespace

ImageKind imageKind(const std::vector<uint8_t>& f) {
    if (!has(f, 0, 2) || f[0] != 'M' || f[1] != 'Z') return ImageKind::None;
    const uint32_t nt = u32(f, 60);
    if (has(f, nt, 2) && f[nt] == 'N' && f[nt + 1] == 'E') return ImageKind::Ne;
    if (has(f, nt, 2) && f[nt] == 'L' && f[nt + 1] == 'E') return ImageKind::Le;
    if (has(f, nt, 4) && f[nt] == 'P' && f[nt + 1] == 'E' && f[nt + 2] == 0 && f[nt + 3] == 0) {
        return ImageKind::Pe;
    }
    // Reached for an MZ file whose offset at 60 leads to no known signature, or out of the file.
    return ImageKind::Mz;
}

ModuleLayout locateDirectories(const std::vector<uint8_t>& f) {
    ModuleLayout layout;
    const uint32_t nt = u32(f, 60);
    const uint16_t sections = u16(f, nt + 6);
    const uint16_t optionalSize = u16(f, nt + 20);
    // The optional header starts at nt + 24 and its directory table 96 bytes later, in the 32-bit
    // layout. The export entry is the first and the resource entry the third, 16 bytes on.
    const uint32_t exportRva = u32(f, nt + 120);
    const uint32_t resourceRva = u32(f, nt + 136);
    bool haveResources = false;
    bool haveName = false;
    for (int i = 0; i < sections; ++i) {
        const uint64_t header = uint64_t{nt} + 24 + optionalSize + 40ull * i;
        if (!has(f, header, 40)) break;
        const uint32_t va = u32(f, header + 12);
        const uint32_t rawSize = u32(f, header + 16);
        const uint32_t rawPos = u32(f, header + 20);
        // Added to an address in this section, it gives the file position. With va 0x2000 and
        // rawPos 0x600 it is -0x1A00, so 0x2010 becomes 0x610; hence the signed type.
        const int64_t difference = int64_t{rawPos} - va;
        // The raw size is the limit because bytes beyond it exist in memory but not in the file.
        if (va <= resourceRva && resourceRva < uint64_t{va} + rawSize) {
            layout.resourceDir = static_cast<uint32_t>(resourceRva + difference);
            layout.resourceDifference = difference;
            layout.resourceSection = i;
            haveResources = true;
        } else if (va <= exportRva && exportRva < uint64_t{va} + rawSize) {
            const uint32_t nameRva = u32(f, exportRva + difference + 12);
            // Uses this section's difference, so the name string has to lie in the same section as
            // the export directory.
            layout.nameString = static_cast<uint32_t>(nameRva + difference);
            layout.exportSection = i;
            haveName = true;
        }
    }
    layout.found = haveResources && haveName;
    return layout;
}

std::vector<ResourceRow> listNamedResources(const std::vector<uint8_t>& f,
                                            const ModuleLayout& layout) {
    std::vector<ResourceRow> rows;
    const uint64_t root = layout.resourceDir;
    // Walks one directory level: a 16-byte header with the two counts at 12 and 14, then 8-byte
    // entries. String-named entries come first, which is why namedOnly can simply shorten the
    // count.
    auto entries = [&](uint64_t dir, bool namedOnly, auto visit) {
        const uint16_t named = u16(f, dir + 12);
        const uint16_t numbered = u16(f, dir + 14);
        const int count = namedOnly ? named : named + numbered;
        for (int i = 0; i < count; ++i) {
            const uint64_t entry = dir + 16 + 8ull * i;
            if (!has(f, entry, 8)) return;
            visit(u32(f, entry), u32(f, entry + 4), i < named);
        }
    };
    entries(root, true, [&](uint32_t name, uint32_t target, bool) {
        if ((target & kHighBit) == 0) return;
        const uint64_t text = root + (name & ~kHighBit);
        std::string type;
        const uint16_t length = u16(f, text);
        for (int c = 0; c < length && has(f, text + 2 + 2ull * c, 2); ++c) {
            // Keeps the low byte of each UTF-16 unit, which is exact for plain ASCII names.
            type += static_cast<char>(u16(f, text + 2 + 2ull * c));
        }
        const uint64_t names = root + (target & ~kHighBit);
        entries(names, false, [&](uint32_t id, uint32_t nameTarget, bool byString) {
            if ((nameTarget & kHighBit) == 0) return;
            const uint64_t languages = root + (nameTarget & ~kHighBit);
            const uint16_t named = u16(f, languages + 12);
            const uint16_t numbered = u16(f, languages + 14);
            for (int l = 0; l < numbered; ++l) {
                const uint64_t entry = languages + 16 + 8ull * (named + l);
                const uint32_t dataEntry = u32(f, entry + 4);
                // At this third level the rule is reversed: the target has to be a data entry, so
                // a set high bit is skipped. A resource in two languages gives two rows.
                if (!has(f, entry, 8) || (dataEntry & kHighBit) != 0) continue;
                const uint64_t data = root + dataEntry;
                ResourceRow row;
                row.type = type;
                row.id = byString ? -1 : static_cast<int32_t>(id & 0xFFFF);
                // The data entry holds an image address, unlike the offsets from the root used so
                // far, so it is converted with the section's difference.
                row.position = static_cast<uint32_t>(u32(f, data) + layout.resourceDifference);
                row.size = u32(f, data + 4);
                rows.push_back(row);
            }
        });
    });
    return rows;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart. After an error,
    // bytes holds the part that was read.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error in the final flush counts.
    return std::fclose(file) == 0 && ok;
}

}  // namespace pe_reader
