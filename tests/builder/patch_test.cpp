// The patch step on crafted module images: the export name, PARM and TEXT as written, every
// failure of the step, and reading a built module back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "params/builder_patch.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/pe_fixture.h"

namespace {

// Runs the patch step in memory, without files or messages, and compares images byte by byte.
// liveBlock makes the parameters, patch applies them to a fixture image in place, and
// readCustomFilter reads the result back, so writer and reader check each other. Most checks work
// by difference: the bytes that may change are put back from a copy taken before, and the rest
// must be equal. A last group damages images at random to show that the step keeps within the span
// it was given.
ParamBlock liveBlock(const char* moduleName, bool controls) {
    ParamBlock p = makeDefaultParams();
    std::snprintf(p.moduleName, sizeof p.moduleName, "%s", moduleName);
    std::snprintf(p.title, sizeof p.title, "Warm Glow");
    setFormula(p, 2, "r + ctl(0)");
    p.sliderValue[0] = 77;
    p.hasControls = controls ? 1 : 0;
    // Slider and flag go together: a block without controls has its first slider off as well.
    p.sliderEnabled[0] = p.hasControls;
    p.title[200] = 'k';  // bytes after a NUL travel along with the block
    return p;
}

// Changes f's bytes in place, so a test that needs the old image must copy it first. The scratch
// block is the temporary copy the step works in; it is needed during the call alone.
PatchOutcome patch(FixtureImage* f, const ParamBlock& live) {
    ParamBlock scratch;
    return patchCustomFilter(f->bytes, live, &scratch);
}

// Reads up to the NUL, so the ".mtx" behind the seven patched characters is part of the result.
std::string nameIn(const FixtureImage& f) {
    return std::string(reinterpret_cast<const char*>(f.bytes.data() + f.moduleName));
}

struct NameCase {
    const char* moduleName;
    const char* exportName;
};

// The name always fills seven characters: "ab" gets five Z, "abcdefgh" loses its h, an empty name
// becomes seven Z and "seven77" fits exactly.
TEST(PatchCustomFilter, WritesNameParametersAndTitle) {
    const NameCase names[] = {{"single", "singleZ.mtx"},
                              {"ab", "abZZZZZ.mtx"},
                              {"abcdefgh", "abcdefg.mtx"},
                              {"", "ZZZZZZZ.mtx"},
                              {"seven77", "seven77.mtx"}};
    for (const NameCase& n : names) {
        for (bool controls : {false, true}) {
            SCOPED_TRACE(std::string(n.moduleName) + (controls ? " with controls" : ""));
            FixtureImage f = makeFixtureImage({moduleResources(), false});
            const std::vector<uint8_t> before = f.bytes;
            const ParamBlock live = liveBlock(n.moduleName, controls);
            // A byte copy to compare with afterwards: standalone has to be set in the written
            // block without touching the live one.
            const ParamBlock kept = live;
            const PatchOutcome outcome = patch(&f, live);
            ASSERT_EQ(outcome.status, PatchStatus::Finished);
            EXPECT_TRUE(outcome.resourcesWritten);
            EXPECT_EQ(nameIn(f), n.exportName);
            EXPECT_EQ(0, std::memcmp(&live, &kept, sizeof live)) << "the live block is only read";

            const CustomFilterInfo info = readCustomFilter(f.bytes);
            ASSERT_EQ(info.status, PatchStatus::Finished);
            // The whole block is compared, including the stray 'k' behind the title's NUL, so the
            // step must copy bytes and not strings.
            ParamBlock expected = live;
            expected.standalone = 1;
            EXPECT_EQ(0, std::memcmp(&info.params, &expected, sizeof expected))
                << "PARM is the live block but for standalone";
            EXPECT_STREQ(info.params.title, "Warm Glow") << "PARM keeps the title alone";
            // The dots appear when the block has controls, and in TEXT alone.
            EXPECT_STREQ(info.menuTitle, controls ? "Warm Glow..." : "Warm Glow");
            EXPECT_STREQ(info.exportName, n.exportName);

            // Nothing else of the file changed: not the TEXT prefix, not the zero fill.
            std::vector<uint8_t> after = f.bytes;
            const FixtureResource parm = moduleResources()[0];
            // Undoes the patch piece by piece on a copy: seven name bytes, the PARM data, then the
            // title in TEXT. Whatever still differs was written by mistake.
            std::memcpy(after.data() + f.moduleName, before.data() + f.moduleName, 7);
            // A data entry holds an address in memory. The fixture's resource section is loaded at
            // 0x2000 and begins with the resource directory, so taking off 0x2000 and adding the
            // directory's file position gives the place in the file.
            const uint32_t parmAt =
                readU32(f.bytes, f.dataEntries[0]) - 0x2000 + f.resourceDirectory;
            std::memcpy(after.data() + parmAt, before.data() + parmAt, parm.data.size());
            const uint32_t textAt =
                readU32(f.bytes, f.dataEntries[1]) - 0x2000 + f.resourceDirectory;
            // Skips the two prefix bytes, which must not change. Sixteen bytes are enough for the
            // longest text here: "Warm Glow..." and its NUL take 13.
            std::memcpy(after.data() + textAt + 2, before.data() + textAt + 2, 16);
            EXPECT_EQ(after, before);
        }
    }
}

TEST(PatchCustomFilter, CutsATitleThatTheTextResourceCannotHold) {
    // From a size that falls just short, through one with room for the NUL alone, to one that
    // holds the prefix and nothing more. All of them must finish.
    for (int textSize : {253, 12, 3, 2}) {
        SCOPED_TRACE(textSize);
        FixtureImage f = makeFixtureImage({moduleResources(8300, textSize), false});
        ParamBlock live = liveBlock("long", true);
        // 253 characters and three dots make 256, more than any of these resources can take.
        std::memset(live.title, 'T', 253);
        live.title[253] = 0;
        const uint32_t textAt = readU32(f.bytes, f.dataEntries[1]) - 0x2000 + f.resourceDirectory;
        // What follows the resource in the file must stay as it is.
        f.bytes[textAt + static_cast<uint32_t>(textSize)] = 0xEE;
        ASSERT_EQ(patch(&f, live).status, PatchStatus::Finished);
        EXPECT_EQ(f.bytes[textAt + static_cast<uint32_t>(textSize)], 0xEE);
        if (textSize > 2) {
            // Two prefix bytes and the closing NUL are taken off. A size of 253 leaves 250
            // characters, 12 leaves 9 and 3 leaves an empty string; the dots are what falls away
            // first.
            const size_t room = static_cast<size_t>(textSize) - 3;
            const char* title = reinterpret_cast<const char*>(f.bytes.data() + textAt + 2);
            EXPECT_EQ(std::string(title), std::string(room, 'T'));
        }
        EXPECT_EQ(readCustomFilter(f.bytes).params.title[252], 'T') << "PARM keeps it whole";
    }
}

// The field may be full to its last byte, so its length has to be limited by the field and not by
// a NUL. The text then needs 2 + 256 + 3 + 1 = 262 bytes, which the 300 of this TEXT can hold.
TEST(PatchCustomFilter, TitleFillingItsWholeFieldGetsItsDotsInTheText) {
    FixtureImage f = makeFixtureImage({moduleResources(8300, 300), false});
    ParamBlock live = liveBlock("full", true);
    std::memset(live.title, 'F', sizeof live.title);  // no NUL in the field at all
    ASSERT_EQ(patch(&f, live).status, PatchStatus::Finished);
    const uint32_t textAt = readU32(f.bytes, f.dataEntries[1]) - 0x2000 + f.resourceDirectory;
    EXPECT_STREQ(reinterpret_cast<const char*>(f.bytes.data() + textAt + 2),
                 (std::string(256, 'F') + "...").c_str());
    EXPECT_EQ(0, std::memcmp(readCustomFilter(f.bytes).params.title, live.title, 256));
}

// breakIt damages the image after it is made from options. namePatched tells whether the step gets
// as far as writing the name before it ends with status.
struct FailureCase {
    const char* label;
    FixtureOptions options;
    void (*breakIt)(FixtureImage* f);
    PatchStatus status;
    bool namePatched;
};

// Drops every resource of one type and keeps the order of the others. Positions in dataEntries
// therefore shift for the types behind it.
std::vector<FixtureResource> without(const std::string& type) {
    std::vector<FixtureResource> out;
    for (const FixtureResource& r : moduleResources()) {
        if (r.type != type) out.push_back(r);
    }
    return out;
}

// For cases whose fault already lies in the options.
void none(FixtureImage*) {}

// The cases show the order of the step: headers, directories and the whole resource tree are
// checked before the name is written, so damage there changes nothing. A PARM that is too small is
// noticed after the name. A PARM or TEXT that isn't found is no failure: the step finishes with
// the name alone.
TEST(PatchCustomFilter, EachFailureOfTheStep) {
    const FixtureOptions good{moduleResources(), false};
    std::vector<FixtureResource> numberedParm = without("PARM");
    // An empty type string makes the fixture use the number, here 7777. The id and size are right,
    // so the type alone keeps it from being taken for PARM.
    numberedParm.push_back({"", 7777, 16000, std::vector<uint8_t>(8300)});
    std::vector<FixtureResource> parmWrongId = without("PARM");
    // Right type and size, but id 16001 where the step looks for 16000.
    parmWrongId.push_back({"PARM", 0, 16001, std::vector<uint8_t>(8300)});
    const FailureCase cases[] = {
        {"not an MZ file", good, [](FixtureImage* f) { f->bytes[0] = 'X'; }, PatchStatus::NotPe,
         false},
        {"MZ only", good, [](FixtureImage* f) { f->bytes.resize(2); }, PatchStatus::NotPe, false},
        {"NE", good, [](FixtureImage* f) { f->bytes[f->newHeader + 1] = 'N'; }, PatchStatus::NotPe,
         false},
        {"LE", good,
         [](FixtureImage* f) {
             f->bytes[f->newHeader] = 'L';
             f->bytes[f->newHeader + 1] = 'E';
         },
         PatchStatus::NotPe, false},
        {"new header past the end", good,
         [](FixtureImage* f) { writeU32(&f->bytes, 60, 0x7FFFFFFFu); }, PatchStatus::NotPe, false},
        {"both directories in one section",
         {moduleResources(), true},
         none,
         PatchStatus::NoDirectories,
         false},
        {"no section holds the exports", good,
         [](FixtureImage* f) { writeU32(&f->bytes, f->newHeader + 120, 0x9000); },
         PatchStatus::NoDirectories, false},
        {"section table past the end", good,
         [](FixtureImage* f) { writeU16(&f->bytes, f->newHeader + 6, 0xFFFF); },
         PatchStatus::Malformed, false},
        {"module name past the end", good,
         [](FixtureImage* f) { writeU32(&f->bytes, f->exportDirectory + 12, 0x7FFFFF00u); },
         PatchStatus::Malformed, false},
        {"resource data past the end", good,
         [](FixtureImage* f) { writeU32(&f->bytes, f->dataEntries[2] + 4, 0x7FFFFFFFu); },
         PatchStatus::Malformed, false},
        {"PARM one byte short",
         {moduleResources(8299), false},
         none,
         PatchStatus::ParamsTooSmall,
         true},
        {"no PARM", {without("PARM"), false}, none, PatchStatus::Finished, true},
        {"no TEXT", {without("TEXT"), false}, none, PatchStatus::Finished, true},
        {"PARM under a numbered type", {numberedParm, false}, none, PatchStatus::Finished, true},
        {"PARM with another id", {parmWrongId, false}, none, PatchStatus::Finished, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        FixtureImage f = makeFixtureImage(c.options);
        c.breakIt(&f);
        // Taken after the damage, so that the comparison below sees the step's own writes and
        // nothing else.
        std::vector<uint8_t> before = f.bytes;
        const PatchOutcome outcome = patch(&f, liveBlock("xy", true));
        EXPECT_EQ(outcome.status, c.status);
        // False for the finished cases too: Finished alone doesn't mean that parameters were
        // written.
        EXPECT_FALSE(outcome.resourcesWritten);
        if (c.namePatched) {
            EXPECT_EQ(nameIn(f), "xyZZZZZ.mtx");
            // Puts the old name back, so that one comparison serves the cases with and without a
            // patched name.
            std::memcpy(f.bytes.data() + f.moduleName, before.data() + f.moduleName, 7);
        }
        EXPECT_EQ(f.bytes, before) << "nothing but the name is written";
    }
}

// A null scratch block stands for a failed allocation. It matters at the moment the resources are
// to be written, so a module without PARM finishes all the same.
TEST(PatchCustomFilter, WithoutRoomForTheTemporaryCopyTheStepIsUnfinished) {
    FixtureImage f = makeFixtureImage({moduleResources(), false});
    EXPECT_EQ(patchCustomFilter(f.bytes, liveBlock("xy", false), nullptr).status,
              PatchStatus::NoScratch);
    FixtureImage noParm = makeFixtureImage({without("PARM"), false});
    EXPECT_EQ(patchCustomFilter(noParm.bytes, liveBlock("xy", false), nullptr).status,
              PatchStatus::Finished)
        << "no copy is needed when nothing is written";
}

TEST(PatchCustomFilter, LaterRowOfTheSameResourceWins) {
    std::vector<FixtureResource> resources = moduleResources();
    // Becomes the fifth resource, hence dataEntries[4] below; the module's own TEXT is at 1.
    resources.push_back({"TEXT", 0, 1000, std::vector<uint8_t>(40)});
    FixtureImage f = makeFixtureImage({resources, false});
    ASSERT_EQ(patch(&f, liveBlock("xy", false)).status, PatchStatus::Finished);
    const uint32_t first = readU32(f.bytes, f.dataEntries[1]) - 0x2000 + f.resourceDirectory;
    const uint32_t later = readU32(f.bytes, f.dataEntries[4]) - 0x2000 + f.resourceDirectory;
    // The earlier TEXT isn't written at all and still has the fixture's title.
    EXPECT_STREQ(reinterpret_cast<const char*>(f.bytes.data() + first + 2), "Tinctor");
    EXPECT_STREQ(reinterpret_cast<const char*>(f.bytes.data() + later + 2), "Warm Glow");
}

// Damaged headers, directories and cut files: the step ends with some status, never writes
// outside the image (the guard bytes behind it stay), and a failed step writes nothing but,
// at most, the module name.
TEST(PatchCustomFilter, RandomDamageStaysInsideTheImage) {
    // A fixed seed gives the same 3000 images on each run, so the round number in a failure
    // message is enough to find the image again.
    std::mt19937 rng(1034);
    const FixtureImage good = makeFixtureImage({moduleResources(), false});
    const uint32_t interesting = good.resourceDirectory + 512;  // headers and directories
    // Values at which bounds checks tend to break: zero, the limits of signed and unsigned 32-bit
    // numbers, and small round addresses and sizes.
    const uint32_t edges[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x2000, 0x1000, 16};
    int finished = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> image = good.bytes;
        for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) {
            // The four bytes written stay below the limit. The position need not be aligned, so an
            // edit can straddle two fields.
            const uint32_t at = static_cast<uint32_t>(rng() % (interesting - 4));
            // Half of the edits use an edge value; the others move the old value by -32 to +31,
            // which gives fields that are wrong but plausible.
            const uint32_t value =
                rng() % 2 ? edges[rng() % std::size(edges)] : readU32(image, at) + rng() % 64 - 32;
            writeU32(&image, at, value);
        }
        // Every fifth round also cuts the file, possibly down to nothing.
        if (round % 5 == 0) image.resize(rng() % image.size());
        const size_t size = image.size();
        // The step works on this copy and image stays as it was, for counting changed bytes later.
        // The span ends before the 64 guard bytes, so a write past the image lands in them.
        std::vector<uint8_t> guarded = image;
        guarded.insert(guarded.end(), 64, 0xA5);
        ParamBlock scratch;
        const PatchOutcome outcome = patchCustomFilter(std::span<uint8_t>(guarded.data(), size),
                                                       liveBlock("rnd", true), &scratch);
        // The result doesn't matter here; reading a damaged image just has to come to an end.
        readCustomFilter(std::span<const uint8_t>(guarded.data(), size));
        ASSERT_EQ(std::vector<uint8_t>(guarded.begin() + static_cast<long>(size), guarded.end()),
                  std::vector<uint8_t>(64, 0xA5))
            << "round " << round;
        if (outcome.status == PatchStatus::Finished) {
            ++finished;
        } else {
            size_t changed = 0;
            for (size_t i = 0; i < size; ++i) changed += guarded[i] != image[i];
            // Seven is the length of the patched name, the one thing a failed step may already
            // have written.
            ASSERT_LE(changed, 7u) << "round " << round;
        }
    }
    // Guards the test itself: if each damaged image were refused early, the writing code would
    // never have been tried.
    EXPECT_GT(finished, 0) << "some damage leaves a module that still builds";
}

// Reading is more lenient than patching, which refuses a PARM of 8299 bytes: here 120 bytes are
// accepted, the title within them is read, and the formulas behind them stay zero.
TEST(ReadCustomFilter, ShortParmLoadsOverZerosAndFailuresSayWhy) {
    const FixtureImage shortParm = makeFixtureImage({moduleResources(120), false});
    const CustomFilterInfo info = readCustomFilter(shortParm.bytes);
    ASSERT_EQ(info.status, PatchStatus::Finished);
    EXPECT_TRUE(info.hasParams);
    EXPECT_EQ(info.paramsSize, 120);
    EXPECT_STREQ(info.params.title, "Tinctor");
    EXPECT_EQ(info.params.formula[0][0], 0) << "past the resource: zero";
    EXPECT_STREQ(info.exportName, "singleZ.mtx");
    EXPECT_STREQ(info.menuTitle, "Tinctor");

    // Without PARM the flag hasParams is what tells a caller that params holds nothing from the
    // file.
    const FixtureImage noParm = makeFixtureImage({without("PARM"), false});
    EXPECT_FALSE(readCustomFilter(noParm.bytes).hasParams);
    // Two bytes are enough to be of kind Mz, but not to be a PE module, so kind and status give
    // different answers.
    const std::vector<uint8_t> text{'M', 'Z'};
    const CustomFilterInfo mz = readCustomFilter(text);
    EXPECT_EQ(mz.status, PatchStatus::NotPe);
    EXPECT_EQ(mz.kind, ImageKind::Mz);
    EXPECT_STRNE(describePatchStatus(mz.status), "");
}

}  // namespace
