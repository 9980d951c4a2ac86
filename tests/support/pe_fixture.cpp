// Writes the crafted module files of the builder's tests.
#include "tests/support/pe_fixture.h"

#include <algorithm>
#include <cstring>

#include "params/param_block.h"

namespace {

// In a resource directory this bit marks an offset: on an entry's first field, to a name string
// instead of a numeric id; on its second, to a subdirectory instead of a data entry.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kFileAlign = 0x200;
// With two sections the exports and the resources each get an address of their own. With one, the
// resources sit 0x100 past this address and kResourceRva is not used.
constexpr uint32_t kExportRva = 0x1000;
constexpr uint32_t kResourceRva = 0x2000;

// Rounds up to the file alignment: 392 becomes 512, while 512 and 0 stay as they are.
uint32_t alignUp(uint32_t n) {
    return (n + kFileAlign - 1) / kFileAlign * kFileAlign;
}

// Writes at a fixed position, growing the buffer with zeros when it is too short and never
// shrinking it. Fields can therefore be written in whatever order suits, and the ones left out
// read as zero.
void put(std::vector<uint8_t>* out, uint32_t at, const void* data, size_t n) {
    if (out->size() < at + n) out->resize(at + n);
    std::memcpy(out->data() + at, data, n);
}

void putU16(std::vector<uint8_t>* out, uint32_t at, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    put(out, at, b, 2);
}

void putU32(std::vector<uint8_t>* out, uint32_t at, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    put(out, at, b, 4);
}

// The resource directory tree of one section, laid out as a linker does: directories, then
// name strings, then data entries, then data. Every type has one name and one language.
struct ResourceTree {
    std::vector<uint8_t> bytes;
    // Indexed as the caller's resources are, not in the sorted order of the directory.
    std::vector<uint32_t> dataEntries;  // positions inside the tree
    // 0 stands for a numeric type; no string can be there, because the root directory is at 0.
    std::vector<uint32_t> typeNames;
};

// Offsets inside the tree count from its own start. The address `rva`, where the tree will be
// loaded, goes into the data entries alone.
ResourceTree buildTree(const std::vector<FixtureResource>& resources, uint32_t rva) {
    ResourceTree tree;
    // Sorts indices rather than resources, so that positions can be reported in the caller's
    // order. Named types keep the order given and are not sorted by name.
    std::vector<size_t> order(resources.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // String-named types first, as the directory wants them.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return !resources[a].type.empty() && resources[b].type.empty();
    });
    const uint32_t n = static_cast<uint32_t>(resources.size());
    const uint32_t root = 0;
    // A directory is a 16-byte header plus 8 bytes an entry, so a directory with one entry takes
    // 24. Four resources put the name directories at 48, the language directories at 144 and the
    // strings at 240.
    const uint32_t nameDirs = 16 + 8 * n;
    const uint32_t languageDirs = nameDirs + 24 * n;
    uint32_t strings = languageDirs + 24 * n;
    uint32_t named = 0;
    for (const FixtureResource& r : resources) named += r.type.empty() ? 0 : 1;
    putU16(&tree.bytes, root + 12, static_cast<uint16_t>(named));
    putU16(&tree.bytes, root + 14, static_cast<uint16_t>(n - named));
    tree.typeNames.assign(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        const FixtureResource& r = resources[order[k]];
        const uint32_t entry = root + 16 + 8 * k;
        if (r.type.empty()) {
            putU32(&tree.bytes, entry, r.typeId);
        } else {
            putU32(&tree.bytes, entry, kHighBit | strings);
            tree.typeNames[order[k]] = strings;
            // The string is a 16-bit length and 16-bit characters without a terminator: "PARM"
            // takes 2 + 8 = 10 bytes.
            putU16(&tree.bytes, strings, static_cast<uint16_t>(r.type.size()));
            for (size_t c = 0; c < r.type.size(); ++c) {
                putU16(&tree.bytes, strings + 2 + 2 * static_cast<uint32_t>(c),
                       static_cast<uint8_t>(r.type[c]));
            }
            strings += 2 + 2 * static_cast<uint32_t>(r.type.size());
        }
        putU32(&tree.bytes, entry + 4, kHighBit | (nameDirs + 24 * k));
        putU16(&tree.bytes, nameDirs + 24 * k + 14, 1);
        putU32(&tree.bytes, nameDirs + 24 * k + 16, r.id);
        putU32(&tree.bytes, nameDirs + 24 * k + 20, kHighBit | (languageDirs + 24 * k));
        putU16(&tree.bytes, languageDirs + 24 * k + 14, 1);
        putU32(&tree.bytes, languageDirs + 24 * k + 16, 1033);
    }
    // The strings may end off a 4-byte boundary. Three 4-letter names among four resources end at
    // 270, so the entries start at 272 and the data at 272 + 64 = 336.
    uint32_t entries = (strings + 3) / 4 * 4;
    uint32_t data = entries + 16 * n;
    tree.dataEntries.assign(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        const FixtureResource& r = resources[order[k]];
        // The high bit stays clear here: this is the leaf of the tree, which leads to a data
        // entry.
        putU32(&tree.bytes, languageDirs + 24 * k + 20, entries);
        tree.dataEntries[order[k]] = entries;
        putU32(&tree.bytes, entries, rva + data);
        putU32(&tree.bytes, entries + 4, static_cast<uint32_t>(r.data.size()));
        put(&tree.bytes, data, r.data.data(), r.data.size());
        entries += 16;
        // Moves on to the next multiple of 8: 8300 bytes from 336 end at 8636, and the next data
        // starts at 8640.
        data = (data + static_cast<uint32_t>(r.data.size()) + 7) / 8 * 8;
    }
    tree.bytes.resize(std::max<size_t>(tree.bytes.size(), data));
    return tree;
}

}  // namespace

// Does no bounds check: four bytes must exist from `at`. The top byte is made unsigned before its
// shift, since 0x80 or more shifted by 24 does not fit a signed int.
uint32_t readU32(const std::vector<uint8_t>& bytes, uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A position past the end lengthens the image instead of failing, because the write goes through
// put.
void writeU32(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value) {
    putU32(bytes, at, value);
}

void writeU16(std::vector<uint8_t>* bytes, uint32_t at, uint16_t value) {
    putU16(bytes, at, value);
}

// Headers come first, then the export data and the resource tree, each at a file position worked
// out from the sizes before it. The positions handed back are file positions, while the fields in
// the image hold load addresses.
FixtureImage makeFixtureImage(const FixtureOptions& options) {
    FixtureImage image;
    std::vector<uint8_t>& out = image.bytes;
    put(&out, 0, "MZ", 2);
    image.newHeader = 64;
    putU32(&out, 60, image.newHeader);
    const uint32_t nt = image.newHeader;
    put(&out, nt, "PE\0\0", 4);
    putU16(&out, nt + 4, 0x14C);
    const uint16_t sections = options.oneSection ? 1 : 2;
    putU16(&out, nt + 6, sections);
    putU16(&out, nt + 20, 224);
    putU16(&out, nt + 24, 0x10B);
    // The section table follows the 224-byte optional header whose size was written above: 64 + 24
    // + 224 = 312.
    image.sectionTable = nt + 24 + 224;

    // The export data: a directory whose name field points at "singleZ.mtx".
    std::vector<uint8_t> exports(40);
    const char name[] = "singleZ.mtx";
    put(&exports, 40, name, sizeof name);
    putU32(&exports, 12, kExportRva + 40);

    // The 52 bytes of export data fit below 0x100. The same 0x100 is used below for the file
    // position and the section size, and the three must change together.
    const uint32_t resourceRva = options.oneSection ? kExportRva + 0x100 : kResourceRva;
    const ResourceTree tree = buildTree(options.resources, resourceRva);
    putU32(&out, nt + 120, kExportRva);
    putU32(&out, nt + 124, static_cast<uint32_t>(exports.size()));
    putU32(&out, nt + 136, resourceRva);
    putU32(&out, nt + 140, static_cast<uint32_t>(tree.bytes.size()));

    // Two section headers end at 312 + 80 = 392, so the first section's data starts at 512.
    const uint32_t firstRaw = alignUp(image.sectionTable + 40u * sections);
    auto section = [&](int index, const char* label, uint32_t rva, uint32_t raw, uint32_t size) {
        const uint32_t h = image.sectionTable + 40u * static_cast<uint32_t>(index);
        put(&out, h, label, std::strlen(label));
        putU32(&out, h + 8, size);
        putU32(&out, h + 12, rva);
        // The size in the file is the rounded one, while the field at 8 above keeps the exact
        // size.
        putU32(&out, h + 16, alignUp(size));
        putU32(&out, h + 20, raw);
    };
    image.exportDirectory = firstRaw;
    image.moduleName = firstRaw + 40;
    put(&out, firstRaw, exports.data(), exports.size());
    if (options.oneSection) {
        image.resourceDirectory = firstRaw + 0x100;
        put(&out, image.resourceDirectory, tree.bytes.data(), tree.bytes.size());
        section(0, ".data", kExportRva, firstRaw, 0x100 + static_cast<uint32_t>(tree.bytes.size()));
    } else {
        image.resourceDirectory = firstRaw + kFileAlign;
        put(&out, image.resourceDirectory, tree.bytes.data(), tree.bytes.size());
        section(0, ".edata", kExportRva, firstRaw, static_cast<uint32_t>(exports.size()));
        section(1, ".rsrc", kResourceRva, image.resourceDirectory,
                static_cast<uint32_t>(tree.bytes.size()));
    }
    // Pads the file so that the last section's rounded size is really there.
    out.resize(alignUp(static_cast<uint32_t>(out.size())));
    for (uint32_t e : tree.dataEntries) image.dataEntries.push_back(image.resourceDirectory + e);
    for (uint32_t t : tree.typeNames) {
        // Numeric types keep a 0, so the list has one element for each resource and shares its
        // index.
        image.typeNames.push_back(t == 0 ? 0 : image.resourceDirectory + t);
    }
    return image;
}

// A PARM shorter than the default block cuts it, a longer one is padded with zeros.
std::vector<FixtureResource> moduleResources(int parmSize, int textSize) {
    std::vector<uint8_t> parm(static_cast<size_t>(parmSize));
    uint8_t block[kParamBlockSize];
    writeDefaultParamBytes(block);
    std::memcpy(parm.data(), block, std::min<size_t>(parm.size(), sizeof block));
    std::vector<uint8_t> text(static_cast<size_t>(textSize));
    const char title[] = "Tinctor";
    // The title follows two zero bytes. Without this check a size below 2 would make the
    // subtraction wrap around; a short text cuts the title and its NUL.
    if (text.size() > 2) {
        std::memcpy(text.data() + 2, title, std::min<size_t>(sizeof title, text.size() - 2));
    }
    return {
        {"PARM", 0, 16000, parm},
        {"TEXT", 0, 1000, text},
        {"TYPE", 0, 1000, {0, 0, 0x74, 0x6C, 0x46, 0x56}},
        {"", 10, 7, std::vector<uint8_t>(32, 0xAB)},
    };
}
