// The builder's view of a module file: image kind, directory positions and resource rows.
#include "params/builder_image.h"

#include <cstring>

namespace {

// Finds the places in a PE module that the builder reads and overwrites. Signatures decide the
// image kind; the section table then turns the RVAs of the resource and export directories into
// file positions. The resource position and difference that locateDirectories finds are what
// listNamedResources needs to walk the tree from types over names and languages to the data. Reads
// go through Bytes, whose number readers check nothing themselves, so a has() that covers the
// range has to come first.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint64_t kNewHeaderField = 60;
constexpr uint64_t kSectionCountField = 6;
constexpr uint64_t kOptionalSizeField = 20;
constexpr uint64_t kOptionalHeader = 24;
// Counted from the PE signature, like the three fields before it: 24 bytes of signature and file
// header plus 96 bytes of a 32-bit optional header put the first data directory, the exports, at
// 120. Resources are the third, 2 * 8 bytes on, at 136.
constexpr uint64_t kExportRvaField = 120;
constexpr uint64_t kResourceRvaField = 136;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kExportNameField = 12;
constexpr uint64_t kModuleNameBytes = 7;  // the bytes the builder overwrites
constexpr uint64_t kDirectoryHeader = 16;
constexpr uint64_t kDirectoryEntry = 8;

// Reads little-endian numbers, and answers whether a range lies inside the image.
struct Bytes {
    std::span<const uint8_t> image;

    // Compares n with what is left instead of adding it to `at`, so a huge value cannot wrap
    // round. With 100 bytes, at 98 and n 4 fail because only 2 are left; at 100 and n 0 pass.
    bool has(uint64_t at, uint64_t n) const { return at <= image.size() && n <= image.size() - at; }
    // Only after has(): a position inside the image fits a size_t.
    uint32_t byte(uint64_t at) const { return image[static_cast<size_t>(at)]; }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); }
    uint32_t u32(uint64_t at) const {
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    }
};

// A well-formed directory tree visits each 8-byte entry once, so it never visits more entries
// than the image has room for. More means directories that point back into each other.
struct EntryBudget {
    uint64_t left;
    bool take(uint64_t n) {
        if (n > left) return false;
        left -= n;
        return true;
    }
};

struct Directory {
    uint64_t position;  // file position of the header
    uint16_t named;
    uint16_t numbered;
};

bool readDirectory(const Bytes& b, uint64_t root, uint32_t offset, EntryBudget* budget,
                   Directory* out) {
    // Offsets in the tree count from the root directory, not from the parent; the high bit marks a
    // subdirectory and is no part of the offset.
    const uint64_t at = root + (offset & ~kHighBit);
    if (!b.has(at, kDirectoryHeader)) return false;
    out->position = at;
    out->named = b.u16(at + 12);
    out->numbered = b.u16(at + 14);
    const uint64_t entries = uint64_t{out->named} + out->numbered;
    // Covers the whole entry array at once, so callers may read entries below named + numbered
    // without a check of their own.
    return b.has(at + kDirectoryHeader, entries * kDirectoryEntry) && budget->take(entries);
}

uint64_t entryAt(const Directory& d, uint64_t index) {
    return d.position + kDirectoryHeader + index * kDirectoryEntry;
}

// A counted UTF-16 name as single bytes: ASCII stays, anything else becomes '?'.
bool readTypeName(const Bytes& b, uint64_t at, ResourceEntry* row) {
    if (!b.has(at, 2)) return false;
    const uint16_t length = b.u16(at);
    if (!b.has(at + 2, uint64_t{length} * 2)) return false;
    // Clearing all 8 bytes leaves a NUL behind the at most 7 characters copied. A stored name of 9
    // characters keeps 7 of them but typeLength 9, which is how resourceTypeIs tells a cut name
    // from a whole one.
    std::memset(row->type, 0, sizeof row->type);
    const int kept = length < 7 ? length : 7;
    for (int c = 0; c < kept; ++c) {
        const uint16_t unit = b.u16(at + 2 + 2 * static_cast<uint64_t>(c));
        row->type[c] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    row->typeLength = length;
    return true;
}

}  // namespace

ImageKind imageKind(std::span<const uint8_t> image) {
    const Bytes b{image};
    if (!b.has(0, 2) || image[0] != 'M' || image[1] != 'Z') return ImageKind::None;
    if (!b.has(kNewHeaderField, 4)) return ImageKind::Mz;
    const uint64_t nt = b.u32(kNewHeaderField);
    if (b.has(nt, 2) && b.byte(nt) == 'N' && b.byte(nt + 1) == 'E') return ImageKind::Ne;
    if (b.has(nt, 2) && b.byte(nt) == 'L' && b.byte(nt + 1) == 'E') return ImageKind::Le;
    if (b.has(nt, 4) && b.u32(nt) == 0x00004550) return ImageKind::Pe;  // "PE", 0, 0
    return ImageKind::Mz;
}

bool resourceTypeIs(const ResourceEntry& entry, const char* name) {
    const size_t length = std::strlen(name);
    return length < sizeof entry.type && entry.typeLength == static_cast<int32_t>(length) &&
           std::memcmp(entry.type, name, length + 1) == 0;
}

int32_t listNamedResources(std::span<const uint8_t> image, uint32_t directory, int64_t difference,
                           std::vector<ResourceEntry>* rows) {
    const Bytes b{image};
    const uint64_t root = directory;
    // One budget serves the whole walk: 800 bytes allow 100 entries over all directories read.
    // Without it, directories that share children could multiply the work far beyond the file's
    // size.
    EntryBudget budget{image.size() / kDirectoryEntry};
    // Rows found before a failure stay in the vector, so only the return value tells whether the
    // list is complete.
    rows->clear();
    Directory types;
    if (!readDirectory(b, root, 0, &budget, &types)) return -1;
    // Only types named by strings; numbered types (icons, dialogs, tables) are not visited.
    for (uint64_t t = 0; t < types.named; ++t) {
        const uint64_t typeEntry = entryAt(types, t);
        ResourceEntry row{};
        if (!readTypeName(b, root + (b.u32(typeEntry) & ~kHighBit), &row)) return -1;
        const uint32_t typeTarget = b.u32(typeEntry + 4);
        if ((typeTarget & kHighBit) == 0) return -1;  // a type leads to a directory of names
        Directory names;
        if (!readDirectory(b, root, typeTarget, &budget, &names)) return -1;
        for (uint64_t n = 0; n < uint64_t{names.named} + names.numbered; ++n) {
            const uint64_t nameEntry = entryAt(names, n);
            const uint32_t name = b.u32(nameEntry);
            // String-named entries come before numbered ones in a directory, so the index alone
            // tells which kind this is.
            row.id = n < names.named ? -1 : static_cast<int32_t>(name & 0xFFFF);
            const uint32_t nameTarget = b.u32(nameEntry + 4);
            if ((nameTarget & kHighBit) == 0) return -1;
            Directory languages;
            if (!readDirectory(b, root, nameTarget, &budget, &languages)) return -1;
            for (uint64_t l = 0; l < languages.numbered; ++l) {
                const uint32_t dataOffset = b.u32(entryAt(languages, languages.named + l) + 4);
                if ((dataOffset & kHighBit) != 0) return -1;  // languages lead to data
                const uint64_t data = root + dataOffset;
                if (!b.has(data, 8)) return -1;
                // A section at RVA 0x5000 with its data at 0x2000 has difference -0x3000, so RVA
                // 0x50A0 becomes position 0x20A0. Signed 64-bit arithmetic keeps a negative result
                // visible for the test below.
                const int64_t position = int64_t{b.u32(data)} + difference;
                const uint32_t size = b.u32(data + 4);
                // The sign is tested before the cast to unsigned; the INT32_MAX limit on the end
                // is what makes both narrowing casts below exact.
                if (position < 0 || !b.has(static_cast<uint64_t>(position), size) ||
                    static_cast<uint64_t>(position) + size > INT32_MAX) {
                    return -1;
                }
                row.position = static_cast<int32_t>(position);
                row.size = static_cast<int32_t>(size);
                rows->push_back(row);
            }
        }
    }
    return static_cast<int32_t>(rows->size());
}

ImageLayout locateDirectories(std::span<const uint8_t> image) {
    const Bytes b{image};
    ImageLayout layout;
    // Positions are kept as 32-bit numbers, as the file's own fields are.
    if (image.size() > INT32_MAX || !b.has(kNewHeaderField, 4)) return layout;
    const uint64_t nt = b.u32(kNewHeaderField);
    // One check up to the end of the resource RVA covers the four header fields read below, which
    // lie at or before it.
    if (!b.has(nt, kResourceRvaField + 4)) return layout;
    const uint16_t sections = b.u16(nt + kSectionCountField);
    // The optional header's size is taken from the file: a signature at 128 and a size of 224 put
    // the table at 128 + 24 + 224 = 376.
    const uint64_t table = nt + kOptionalHeader + b.u16(nt + kOptionalSizeField);
    if (!b.has(table, sections * kSectionHeaderSize)) return layout;
    const uint32_t exportRva = b.u32(nt + kExportRvaField);
    const uint32_t resourceRva = b.u32(nt + kResourceRvaField);
    layout.readable = true;
    for (uint64_t i = 0; i < sections; ++i) {
        const uint64_t header = table + i * kSectionHeaderSize;
        const uint32_t va = b.u32(header + 12);
        const uint32_t rawSize = b.u32(header + 16);
        const int64_t difference = int64_t{b.u32(header + 20)} - va;
        // The raw size bounds the section, since an RVA past it has no bytes in the file.
        const uint64_t end = uint64_t{va} + rawSize;
        if (va <= resourceRva && resourceRva < end) {
            const int64_t at = resourceRva + difference;
            if (at < 0 || !b.has(static_cast<uint64_t>(at), kDirectoryHeader)) {
                layout.readable = false;
                return layout;
            }
            layout.resourceDirectory = static_cast<uint32_t>(at);
            layout.resourceDifference = difference;
            layout.haveResources = true;
        } else if (va <= exportRva && exportRva < end) {
            const int64_t directory = exportRva + difference;
            if (directory < 0 || !b.has(static_cast<uint64_t>(directory) + kExportNameField, 4)) {
                layout.readable = false;
                return layout;
            }
            const int64_t name =
                int64_t{b.u32(static_cast<uint64_t>(directory) + kExportNameField)} + difference;
            if (name < 0 || !b.has(static_cast<uint64_t>(name), kModuleNameBytes)) {
                layout.readable = false;
                return layout;
            }
            layout.moduleName = static_cast<uint32_t>(name);
            layout.haveName = true;
        }
    }
    return layout;
}
