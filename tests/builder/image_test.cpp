// The builder's reading of module files: the image check and the resources of string-named
// types, on crafted images and on images whose fields point outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/builder_image.h"
#include "tests/support/pe_fixture.h"

namespace {

// Checks the three reading steps a build rests on: telling the kind of file, locating the export
// name and the resource directory, and walking the resource tree. Small headers are put together
// by hand for the first step; the others start from a good fixture image and damage one field at a
// time. listRows joins the last two steps, passing the layout that locateDirectories finds to
// listNamedResources. The fixture records the file position of each part it lays out, and the
// tests use those positions both to break fields and to check results.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A DOS header whose new-header field points at `signature`.
std::vector<uint8_t> withSignature(const std::string& signature) {
    // 64 bytes is the size of a DOS header. Its last field, at offset 60, holds the position of
    // the new header, here 64, so the signature follows directly.
    std::vector<uint8_t> image(64, 0);
    image[0] = 'M';
    image[1] = 'Z';
    writeU32(&image, 60, 64);
    // The image ends with the signature: "PE" makes 66 bytes, so a reader that wants four
    // signature bytes finds two.
    image.insert(image.end(), signature.begin(), signature.end());
    return image;
}

struct KindCase {
    const char* label;
    std::vector<uint8_t> image;
    ImageKind kind;
};

// NE and LE are recognised by two letters, while PE needs its two zero bytes as well. An MZ file
// whose signature is unknown, cut short or out of reach still counts as Mz, not as None.
TEST(ImageKind, ReadsTheDosHeaderAndTheSignatureItNames) {
    std::vector<uint8_t> pastEnd = withSignature("PE");
    // So close to the 32-bit limit that adding a few bytes to the position wraps round to a small
    // number. A bounds check must not be fooled by that.
    writeU32(&pastEnd, 60, 0xFFFFFFF0u);
    // A plain literal converted to std::string ends at its first NUL, so the PE case gives its
    // length of 4 to keep the two zero bytes.
    const KindCase cases[] = {
        {"empty", {}, ImageKind::None},
        {"one byte", bytesOf("M"), ImageKind::None},
        {"not MZ", bytesOf("ZM and more bytes than a header"), ImageKind::None},
        {"MZ only", bytesOf("MZ"), ImageKind::Mz},
        {"MZ, no new header", withSignature("XX\0\0"), ImageKind::Mz},
        {"new header past the end", pastEnd, ImageKind::Mz},
        {"NE", withSignature("NE"), ImageKind::Ne},
        {"LE", withSignature("LE"), ImageKind::Le},
        {"PE", withSignature(std::string("PE\0\0", 4)), ImageKind::Pe},
        {"PE without its zero bytes", withSignature("PE!!"), ImageKind::Mz},
        {"PE cut after two bytes", withSignature("PE"), ImageKind::Mz},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(imageKind(c.image), c.kind);
    }
}

// Returns the number of rows, or -1 when the tree can't be walked. The layout must be good in both
// cases, so callers may damage the resource tree but not the headers or the export name.
int32_t listRows(const FixtureImage& f, std::vector<ResourceEntry>* rows) {
    const ImageLayout layout = locateDirectories(f.bytes);
    EXPECT_TRUE(layout.readable && layout.haveResources && layout.haveName);
    // Resource data is addressed by where it is loaded in memory. The difference turns such an
    // address into a position in the file.
    return listNamedResources(f.bytes, layout.resourceDirectory, layout.resourceDifference, rows);
}

TEST(ListNamedResources, GivesStringNamedTypesOnlyWithTheirDataPositions) {
    const std::vector<FixtureResource> resources = moduleResources();
    const FixtureImage f = makeFixtureImage({resources, false});
    std::vector<ResourceEntry> rows;
    ASSERT_EQ(listRows(f, &rows), 3) << "the numbered RCDATA type is not visited";
    // The rows come in the order of the fixture's list, in which the string-named types stand
    // before the numbered one; the same index therefore fits both.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(resources[i].type);
        EXPECT_STREQ(rows[i].type, resources[i].type.c_str());
        EXPECT_TRUE(resourceTypeIs(rows[i], resources[i].type.c_str()));
        EXPECT_EQ(rows[i].id, resources[i].id);
        ASSERT_EQ(rows[i].size, static_cast<int32_t>(resources[i].data.size()));
        EXPECT_EQ(0, std::memcmp(f.bytes.data() + rows[i].position, resources[i].data.data(),
                                 resources[i].data.size()));
    }
}

TEST(ListNamedResources, GrowsPastEightTypesAndCutsLongNamesSoTheyNeverMatch) {
    std::vector<FixtureResource> resources;
    // Eleven short names and the two below make 13 rows, well past eight.
    for (int i = 0; i < 11; ++i) resources.push_back({"T" + std::to_string(i), 0, 1, {1, 2}});
    resources.push_back({"PARMEXTRA", 0, 16000, std::vector<uint8_t>(8300)});
    resources.push_back({"PARM", 0, 16000, std::vector<uint8_t>(8300)});
    const FixtureImage f = makeFixtureImage({resources, false});
    std::vector<ResourceEntry> rows;
    ASSERT_EQ(listRows(f, &rows), 13);
    EXPECT_STREQ(rows[10].type, "T10");
    EXPECT_STREQ(rows[11].type, "PARMEXT") << "cut to seven characters";
    // The full length is kept beside the cut text. A comparison with "PARMEXT" sees 9 against 7
    // and fails, though the stored characters are equal.
    EXPECT_EQ(rows[11].typeLength, 9);
    EXPECT_FALSE(resourceTypeIs(rows[11], "PARMEXT"));
    EXPECT_FALSE(resourceTypeIs(rows[11], "PARM"));
    EXPECT_TRUE(resourceTypeIs(rows[12], "PARM"));
}

TEST(ListNamedResources, NameWithANulInsideIsNotTheShorterName) {
    // The length of 6 keeps the NUL and the X in the name. As a C string it reads "PARM", so again
    // the stored length has to tell the two apart.
    const FixtureImage f = makeFixtureImage({{{std::string("PARM\0X", 6), 0, 16000, {0}}}, false});
    std::vector<ResourceEntry> rows;
    ASSERT_EQ(listRows(f, &rows), 1);
    EXPECT_STREQ(rows[0].type, "PARM");
    EXPECT_FALSE(resourceTypeIs(rows[0], "PARM"));
}

// Each case breaks one field of a good image; the walk must answer -1 without reading outside.
struct BrokenCase {
    const char* label;
    void (*breakIt)(FixtureImage* f);
};

// Offsets used here: the root directory has a 16-byte header with the count of named entries at
// 12; the first entry follows, its name at 16 and its target at 20. In these two fields the high
// bit marks a string name or a subdirectory, so 0x8FFFFFF0 keeps the kind and sends the offset
// away. A data entry starts with the address of its data, followed by the size.
const BrokenCase kBroken[] = {
    {"type name past the end",
     [](FixtureImage* f) { writeU32(&f->bytes, f->resourceDirectory + 16, 0x8FFFFFF0u); }},
    {"type name longer than the file",
     [](FixtureImage* f) { writeU16(&f->bytes, f->typeNames[0], 0xFFFF); }},
    {"name directory past the end",
     [](FixtureImage* f) { writeU32(&f->bytes, f->resourceDirectory + 20, 0x8FFFFFF0u); }},
    {"entry counts past the end",
     [](FixtureImage* f) { writeU16(&f->bytes, f->resourceDirectory + 12, 0xFFFF); }},
    {"data entry past the end",
     [](FixtureImage* f) {
         const uint32_t at = f->dataEntries[0];
         // Find the language entry that points at this data entry and send it off the file.
         for (uint32_t p = f->resourceDirectory; p + 4 <= at; p += 4) {
             // Entries store offsets from the start of the resource directory, not file positions,
             // so the data entry's position is made relative before comparing.
             if (readU32(f->bytes, p) == at - f->resourceDirectory) {
                 // The high bit stays clear, so the entry still points at data and not at a
                 // further directory.
                 writeU32(&f->bytes, p, 0x7FFFFFF0u);
             }
         }
     }},
    {"data past the end",
     [](FixtureImage* f) { writeU32(&f->bytes, f->dataEntries[0], 0xFFFFFF00u); }},
    {"data size past the end",
     [](FixtureImage* f) { writeU32(&f->bytes, f->dataEntries[0] + 4, 0x7FFFFFFFu); }},
    {"data before the start of the file",
     [](FixtureImage* f) { writeU32(&f->bytes, f->dataEntries[0], 0x10); }},
    {"a name directory that is the root again",
     [](FixtureImage* f) { writeU32(&f->bytes, f->resourceDirectory + 20, 0x80000000u); }},
};

TEST(ListNamedResources, AnswersMinusOneForPositionsOutsideTheFile) {
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.label);
        // A new image for each case, so that a single field is wrong at a time.
        FixtureImage f = makeFixtureImage({moduleResources(), false});
        c.breakIt(&f);
        std::vector<ResourceEntry> rows;
        EXPECT_EQ(listRows(f, &rows), -1);
    }
}

// The search for the export name leaves out the section that holds the resources. With both
// directories in one section the headers still read well, but no name is found.
TEST(LocateDirectories, KeepsTheExportSearchOutOfTheResourceSection) {
    const FixtureImage two = makeFixtureImage({moduleResources(), false});
    const ImageLayout apart = locateDirectories(two.bytes);
    EXPECT_TRUE(apart.haveResources && apart.haveName);
    EXPECT_EQ(apart.moduleName, two.moduleName);
    EXPECT_EQ(apart.resourceDirectory, two.resourceDirectory);

    const FixtureImage one = makeFixtureImage({moduleResources(), true});
    const ImageLayout merged = locateDirectories(one.bytes);
    EXPECT_TRUE(merged.readable);
    EXPECT_TRUE(merged.haveResources);
    EXPECT_FALSE(merged.haveName);
}

// Unlike a missing directory, a position outside the file makes the whole layout unreadable. The
// 50 bytes kept of the section table are one 40-byte entry and ten bytes of the second.
TEST(LocateDirectories, HeadersOutsideTheFileAreNotReadable) {
    const BrokenCase cases[] = {
        {"file cut inside the section table",
         [](FixtureImage* f) { f->bytes.resize(f->sectionTable + 50); }},
        {"file cut inside the file header", [](FixtureImage* f) { f->bytes.resize(100); }},
        {"section count past the end",
         [](FixtureImage* f) { writeU16(&f->bytes, f->newHeader + 6, 0xFFFF); }},
        {"optional header size past the end",
         [](FixtureImage* f) { writeU16(&f->bytes, f->newHeader + 20, 0xFFFF); }},
        {"module-name string past the end",
         [](FixtureImage* f) { writeU32(&f->bytes, f->exportDirectory + 12, 0x7FFFFFF0u); }},
        {"module-name string in the last bytes",
         [](FixtureImage* f) {
             const uint32_t nameRva = readU32(f->bytes, f->exportDirectory + 12);
             // Three bytes before the end: the string starts inside the file but has no room for
             // the seven characters a build writes.
             const uint32_t tail = static_cast<uint32_t>(f->bytes.size()) - 3;
             // Within a section, address and file position move by the same amount, so the
             // distance in the file can be added to the address. Should it be negative, unsigned
             // arithmetic still gives the right sum.
             writeU32(&f->bytes, f->exportDirectory + 12, nameRva + (tail - f->moduleName));
         }},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.label);
        FixtureImage f = makeFixtureImage({moduleResources(), false});
        c.breakIt(&f);
        EXPECT_FALSE(locateDirectories(f.bytes).readable);
    }
}

}  // namespace
