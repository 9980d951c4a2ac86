// The module as the host and the builder see it: its exports, its resources read back through
// the Windows resource services and through a walk of the file as the builder makes it, its
// string table and icon, and xFilter's results and calling convention.
// Usage: module_tests MODULE WORK_FOLDER
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/script.h"
#include "hosts/standin/xfilter_call.h"
#include "params/module_data.h"
#include "params/param_block.h"
#include "resources/h/resource.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"
#include "tests/win32/dialog_templates.h"
#include "tests/win32/loaded_module.h"
#include "tests/win32/pe_image.h"

using namespace pe_reader;

namespace {

// Set once by main before the tests run. BuilderView and WithoutParm read the file at this path as
// plain bytes, while gModule is the same file loaded by Windows, so the two views can be compared.
std::string gModulePath;
std::string gWork;
// Loaded once in main and shared by the tests. WithoutParm loads its altered copy into a handle of
// its own and leaves this one alone.
HMODULE gModule = nullptr;

// Gives the pointer form the resource calls take: the text itself when there is one, otherwise the
// number packed into a pointer. The text is not copied, so it has to outlive the call.
LPCSTR word(platform::ResName n) {
    return n.text != nullptr ? n.text : MAKEINTRESOURCEA(n.id);
}

// Takes ints so that tables can be written as plain literals without narrowing errors in the
// braces; the cast keeps the low 8 bits of a value.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace

// GetProcAddress compares names exactly, so this proves that a host can find the functions by
// their plain names.
TEST(Module, Exports) {
    for (const char* name : {"xFilter", "ZephraDlgProc", "MakeDlgProc"}) {
        EXPECT_NE(GetProcAddress(gModule, name), nullptr) << "exported: " << name;
    }
    // These are forms that 32-bit compilers give to C functions: a leading underscore for cdecl,
    // and @ with the argument bytes for stdcall. Here 16 stands for four 4-byte arguments. Finding
    // one would mean that a decorated name had slipped into the export table.
    for (const char* name :
         {"_xFilter", "ZephraDlgProc@16", "_ZephraDlgProc@16", "MakeDlgProc@16"}) {
        EXPECT_EQ(GetProcAddress(gModule, name), nullptr) << "not exported: " << name;
    }
}

TEST(Module, DataResources) {
    // Every data resource carries exactly the bytes of the module's own list.
    for (const ModuleResource& r : moduleDataResources()) {
        // Used in messages alone. An entry whose type is a number is labelled by its name, so at
        // least one of the two has to be text: a std::string cannot be built from null.
        const std::string name = r.type.text ? r.type.text : r.name.text;
        std::vector<uint8_t> bytes;
        const bool found = resourceBytes(gModule, word(r.type), word(r.name), &bytes);
        EXPECT_TRUE(found) << "found: " << name;
        if (!found) continue;
        // Comparing vectors compares lengths too, so a resource with padding after its data fails
        // here.
        EXPECT_TRUE(bytes == std::vector<uint8_t>(r.data, r.data + r.size)) << "bytes of " << name;
    }
    // And those bytes are the ones the host expects.
    struct Fixed {
        const char* type;
        int id;
        std::vector<uint8_t> bytes;
    };
    // Written out by hand because the loop above compares the module with its own list, and an
    // error shared by both would pass there.
    const Fixed fixed[] = {
        {"TYPE", 1000, bytesOf({0x00, 0x00, 0x74, 0x6C, 0x46, 0x56})},
        {"FLVS", 1000, bytesOf({0x00, 0x00, 0x03, 0x00})},
        {"FLTD", 1,
         bytesOf({0x00, 0x00, 0x00, 0x00, 0xBE, 0x65, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04,
                  0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                  0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03,
                  0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00})},
    };
    for (const Fixed& f : fixed) {
        std::vector<uint8_t> bytes;
        // The result needs no check of its own: bytes starts empty, and an empty vector equals
        // none of the three lists.
        resourceBytes(gModule, f.type, MAKEINTRESOURCEA(f.id), &bytes);
        EXPECT_TRUE(bytes == f.bytes) << "host data " << f.type;
    }
    std::vector<uint8_t> text;
    resourceBytes(gModule, "TEXT", MAKEINTRESOURCEA(IDR_TEXT), &text);
    // The seven letters fill bytes 2 to 8, and bytes 9 to 252 stay zero, which also ends the
    // string.
    std::vector<uint8_t> expectedText(253, 0);
    std::memcpy(expectedText.data() + 2, "Tinctor", 7);
    EXPECT_TRUE(text == expectedText)
        << "TEXT: a 16-bit 0, then the title zero-filled to 253 bytes";

    std::vector<uint8_t> parm;
    resourceBytes(gModule, "PARM", MAKEINTRESOURCEA(IDR_PARM), &parm);
    ParamBlock defaults = makeDefaultParams();
    // The size is tested first, so memcmp does not read past a short resource. Raw comparison also
    // covers the unused tails of the text fields.
    EXPECT_TRUE(parm.size() == sizeof defaults &&
                std::memcmp(parm.data(), &defaults, sizeof defaults) == 0)
        << "PARM holds the embedded defaults";
    // The check above ties the resource to makeDefaultParams(); these lines pin the values
    // themselves, in case both changed together.
    EXPECT_EQ(defaults.size, 8300) << "PARM size field";
    EXPECT_STREQ(defaults.title, "Tinctor") << "PARM texts";
    EXPECT_STREQ(defaults.moduleName, "single") << "PARM texts";
    EXPECT_STREQ(defaults.formula[0], "b") << "PARM texts";
    EXPECT_STREQ(defaults.formula[3], "a") << "PARM texts";

    // First and last entries of the three tables.
    struct Table {
        const char* name;
        size_t size;
        int first;
        int last;
        bool isSigned;
    };
    // The entries are 16 bits wide, so 512 bytes hold 256 of them and the last index is 512 / 2 -
    // 1 = 255; for 2048 bytes it is 1023.
    for (const Table& t :
         {Table{"COSINE", 512, 16384, 101, true}, Table{"ARCTAN", 2048, 64, 51472, false},
          Table{"VECTOR", 2048, 32, 27132, false}}) {
        std::vector<uint8_t> bytes;
        resourceBytes(gModule, MAKEINTRESOURCEA(10), t.name, &bytes);
        EXPECT_EQ(bytes.size(), t.size) << "size of " << t.name;
        // A table of the wrong size is skipped, because the last-entry lookup below would read
        // outside the vector.
        if (bytes.size() != t.size) continue;
        auto entry = [&](size_t i) {
            // Low byte first. The sign matters for large entries: 51472 read as signed would come
            // out as 51472 - 65536 = -14064.
            const int v = bytes[2 * i] | (bytes[2 * i + 1] << 8);
            return t.isSigned ? static_cast<int16_t>(v) : v;
        };
        EXPECT_EQ(entry(0), t.first) << "first entry of " << t.name;
        EXPECT_EQ(entry(t.size / 2 - 1), t.last) << "last entry of " << t.name;
    }

    // The other resources are there in language 1033 too.
    struct Other {
        LPCSTR type;
        int id;
        const char* what;
    };
    // The type numbers are the standard Windows ones. Strings are stored in blocks of 16 with
    // block number id / 16 + 1, so 1024 to 1039 make up block 65.
    const Other others[] = {
        {MAKEINTRESOURCEA(5), IDD_EDITOR, "dialog 101"},
        {MAKEINTRESOURCEA(5), IDD_SLIDERS, "dialog 102"},
        {MAKEINTRESOURCEA(5), IDD_BUILD, "dialog 104"},
        {MAKEINTRESOURCEA(14), IDI_ERROR_MARK, "icon group 105"},
        {MAKEINTRESOURCEA(3), 1, "icon 1"},
        {MAKEINTRESOURCEA(6), 1024 / 16 + 1, "string table 1024..1039"},
        {MAKEINTRESOURCEA(16), IDV_VERSION, "version block"},
    };
    for (const Other& o : others) {
        // The language is asked for explicitly; FindResourceA would leave the choice to Windows
        // and could hide a resource filed under another one.
        EXPECT_NE(FindResourceExA(gModule, o.type, MAKEINTRESOURCEA(o.id), kResourceLanguage),
                  nullptr)
            << "in language 1033: " << o.what;
    }
}

TEST(Module, Strings) {
    for (int id = 1024; id <= 1039; ++id) {
        std::string expected;
        // An id missing from the list expects an empty string, for which LoadStringA returns 0. If
        // an id were listed twice, the later text would count.
        for (const ModuleString& s : moduleStrings()) {
            if (s.id == id) expected = s.text;
        }
        char text[512] = {};
        const int n = LoadStringA(gModule, id, text, sizeof text);
        // The text comparison stops at the first zero byte, so the returned length is compared as
        // well.
        EXPECT_TRUE(n == static_cast<int>(expected.size()) && expected == text)
            << "string " << id << " reads \"" << text << "\"";
    }
    char done[512] = {};
    LoadStringA(gModule, IDS_BUILD_DONE, done, sizeof done);
    // Checked apart from the list, since the loop above would still pass if list and resource had
    // both lost their line breaks.
    EXPECT_NE(std::strstr(done, "(%s).\r\n\r\nThis plug-in"), nullptr) << "1034 keeps CR LF CR LF";
}

TEST(Module, Icon) {
    std::vector<uint8_t> group;
    resourceBytes(gModule, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_ERROR_MARK), &group);
    // One entry: 32 x 32, 16 colours, 1 plane, 4 bits, 744 bytes, icon id 1.
    EXPECT_TRUE(group ==
                bytesOf({0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 0x02, 0, 0, 1, 0}))
        << "icon group 105";
    // The group merely describes the picture and names its id; this reads the picture itself. Its
    // size has to be the one stored in the group: 0xE8, 0x02 is 0x02E8 = 744.
    std::vector<uint8_t> image;
    resourceBytes(gModule, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(1), &image);
    EXPECT_EQ(image.size(), size_t{744}) << "size of icon 1";
    // LoadIconA goes through the group to the picture, so success shows that the two fit together.
    // The icon it returns is shared and is not destroyed.
    EXPECT_NE(LoadIconA(gModule, MAKEINTRESOURCEA(IDI_ERROR_MARK)), nullptr) << "icon 105 loads";
}

TEST(Module, DialogTemplates) {
    for (int id : {IDD_EDITOR, IDD_SLIDERS, IDD_BUILD}) {
        std::vector<uint8_t> bytes;
        resourceBytes(gModule, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), &bytes);
        checkDialogTemplate(id, bytes);
    }
}

TEST(Module, BuilderView) {
    std::vector<uint8_t> file;
    // Fatal, as are the other ASSERT checks here: what follows uses offsets and rows that mean
    // nothing if the step before failed.
    ASSERT_TRUE(readWholeFile(gModulePath, &file)) << "module file read";
    EXPECT_TRUE(imageKind(file) == ImageKind::Pe) << "the module is a PE image";
    const ModuleLayout layout = locateDirectories(file);
    ASSERT_TRUE(layout.found) << "both directories lie in sections";
    // Required by the way locateDirectories works: it does not look for the export directory in
    // the section where it found the resources.
    EXPECT_NE(layout.resourceSection, layout.exportSection)
        << "export and resource sections differ";
    // Twelve bytes are the eleven letters and the closing zero, so a longer name with this
    // beginning fails.
    EXPECT_TRUE(file.size() > layout.nameString + 12 &&
                std::memcmp(file.data() + layout.nameString, "singleZ.mtx", 12) == 0)
        << "export directory names the module singleZ.mtx";

    const std::vector<ResourceRow> rows = listNamedResources(file, layout);
    struct Expected {
        const char* type;
        int id;
    };
    // Rows are compared by index, so this list has to follow the directory's order, which is
    // sorted by type name. Types given by number, such as dialogs and icons, do not appear.
    const Expected expected[] = {
        {"FLTD", 1}, {"FLVS", 1000}, {"PARM", 16000}, {"TEXT", 1000}, {"TYPE", 1000}};
    ASSERT_EQ(rows.size(), std::size(expected)) << "rows of string-named types";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResourceRow& row = rows[i];
        EXPECT_TRUE(row.type == expected[i].type && row.id == expected[i].id)
            << "row " << i << " is " << row.type << " " << row.id;
        std::vector<uint8_t> api;
        resourceBytes(gModule, row.type.c_str(), MAKEINTRESOURCEA(row.id), &api);
        // The sum is made in 64 bits so that a huge size cannot wrap around and pass. Equal sizes
        // are established before memcmp, which relies on them.
        EXPECT_TRUE(row.position + uint64_t{row.size} <= file.size() && row.size == api.size() &&
                    std::memcmp(file.data() + row.position, api.data(), api.size()) == 0)
            << "file bytes at the position of " << row.type << " are its data";
    }
}

TEST(Module, Entry) {
    XFilterEntry entry = entryOf(gModule);
    ASSERT_NE(entry, nullptr) << "xFilter";
    TestHost host(8, 6);
    // Selector 2 is answered with -1, yet the call still creates the state. The checks below
    // depend on that, since paramsIn reads the parameters out of it.
    XFilterCall call = callXFilter(entry, 2, host.video);
    EXPECT_EQ(call.result, -1) << "unknown selector";
    EXPECT_TRUE(call.cdeclKept) << "xFilter leaves its arguments to the caller (cdecl)";
    ASSERT_NE(host.record()->specsHandle, nullptr) << "the first call creates the state";
    const ParamBlock defaults = makeDefaultParams();
    EXPECT_EQ(std::memcmp(paramsIn(host), &defaults, sizeof defaults), 0)
        << "the state's parameters at byte 26046 are the PARM resource";
    EXPECT_EQ(callXFilter(entry, -1, host.video).result, -1) << "selector -1";

    // A custom filter without controls: setup compiles, shows nothing and confirms.
    paramsIn(host)->standalone = 1;
    paramsIn(host)->hasControls = 0;
    setFormula(*paramsIn(host), 0, "255-b");
    EXPECT_EQ(callXFilter(entry, 1, host.video).result, 0) << "setup without a dialog";
    // Byte 4 * i is the blue byte of pixel i, so the 48 pixels get blue values 0 to 47. Pixel 5
    // then has to come out as 255 - 5 = 250.
    for (int i = 0; i < 8 * 6; ++i) host.srcPixels[4 * i] = static_cast<uint8_t>(i);
    call = callXFilter(entry, 0, host.video);
    EXPECT_EQ(call.result, 0) << "execute";
    EXPECT_TRUE(call.cdeclKept) << "execute keeps cdecl";
    EXPECT_EQ(host.dstPixels[4 * 5], 250) << "the frame was rendered (blue = 255 - b)";
}

namespace {

// The convention check itself: a callee that removes its arguments is caught.
extern "C" int16_t __stdcall popsItsArguments(int16_t, HostHandle) {
    return 7;
}
// The counterpart in the compiler's default convention, where the caller clears the stack. Its
// different result shows which of the two functions answered.
extern "C" int16_t leavesItsArguments(int16_t, HostHandle) {
    return 8;
}

}  // namespace

TEST(Module, ConventionCheck) {
    // The casts hide the stdcall type, so the call is made as if to a cdecl function. The result 7
    // still arrives, since both conventions return it in a register. The null host does no harm
    // because the callee ignores its arguments.
    const XFilterCall wrong = callXFilter(
        reinterpret_cast<XFilterEntry>(reinterpret_cast<void*>(popsItsArguments)), 0, nullptr);
    EXPECT_TRUE(!wrong.cdeclKept && wrong.result == 7) << "a stdcall entry is caught";
    const XFilterCall right = callXFilter(leavesItsArguments, 0, nullptr);
    EXPECT_TRUE(right.cdeclKept && right.result == 8) << "a cdecl entry passes";
}

// A module without PARM: its parameters stay zero, so it is an editor with empty texts.
TEST(Module, WithoutParm) {
    std::vector<uint8_t> file;
    readWholeFile(gModulePath, &file);
    const ModuleLayout layout = locateDirectories(file);
    // Rename the type "PARM" in place (to "PARX"); it keeps its place in the sorted directory.
    const uint8_t name[] = {4, 0, 'P', 0, 'A', 0, 'R', 0, 'M', 0};
    // Starts at the resource directory so that the same bytes earlier in the file are not taken
    // for the type name. The pattern is how the directory stores a name: a 16-bit length, then
    // UTF-16 letters without a closing zero.
    size_t at = layout.resourceDir;
    while (at + sizeof name <= file.size() && std::memcmp(&file[at], name, sizeof name) != 0) ++at;
    ASSERT_LE(at + sizeof name, file.size()) << "the type name PARM in the resource section";
    // Two length bytes and three 2-byte letters come first, so offset 8 is the low byte of the M.
    // Order matters because Windows searches the sorted names by halving.
    file[at + 8] = 'X';
    const std::string copy = gWork + "\\noparm.mtx";
    ASSERT_TRUE(writeWholeFile(copy, file)) << "copy written";

    // The different file name makes Windows load the copy as a second module beside gModule, with
    // its own data.
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr) << "the copy loads";
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(IDR_PARM), "PARM"), nullptr)
        << "the copy has no PARM";
    XFilterEntry entry = entryOf(module);
    {
        // The inner block ends the host's life before FreeLibrary takes the module's code away.
        TestHost host(8, 6);
        // Called for its side effect, the state that paramsIn reads; the result is of no interest
        // here.
        callXFilter(entry, 2, host.video);
        const auto* bytes = reinterpret_cast<const uint8_t*>(paramsIn(host));
        bool allZero = true;
        for (int i = 0; i < kParamBlockSize; ++i) allZero = allZero && bytes[i] == 0;
        EXPECT_TRUE(allZero) << "parameters all zero: editor mode, empty title, names and formulas";

        // Setup opens the editor, whose Cancel makes it return 1.
        Script script;
        std::string error;
        parseScript(
            "dialog \" Settings\"\n"
            "expect-text IDC_FORMULA0 \"\"\n"
            "expect-visible IDC_SLIDER_NAME0 0\n"
            "click IDCANCEL\n"
            "expect-result 1\n",
            &script, &error);
        // The script has to be started first, because the setup call does not come back until the
        // editor has closed.
        ScriptRun* run = startScript(script, stdout);
        const int16_t result = callXFilter(entry, 1, host.video).result;
        // Comes between the call and finishScript, since the script's expect-result line needs the
        // value that setup returned.
        reportSetupResult(run, result);
        EXPECT_TRUE(finishScript(run)) << "the editor opened and was cancelled";
        EXPECT_EQ(result, 1) << "setup after Cancel";
    }
    FreeLibrary(module);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Tested after InitGoogleTest, which takes its own flags out of argv, so what remains is the
    // program name and the two arguments.
    if (argc != 3) {
        std::printf("usage: module_tests MODULE WORK_FOLDER\n");
        return 2;
    }
    gModulePath = argv[1];
    gWork = argv[2];
    // The result is ignored because the call also fails when the folder already exists.
    CreateDirectoryA(gWork.c_str(), nullptr);
    StandinStartHost(nullptr);
    gModule = LoadLibraryA(gModulePath.c_str());
    if (gModule == nullptr) {
        std::printf("cannot load %s (error %lu)\n", gModulePath.c_str(), GetLastError());
        return 1;
    }
    return RUN_ALL_TESTS();
}
