// The module as the host and the builder see it: its exports, its resources read back through
// the Windows resource services and through a walk of the file as the builder makes it, its
// string table and icon, and xFilter's results and calling convention.
// Usage: module_tests MODULE WORK_FOLDER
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
#include "tests/support/host_fixture.h"
#include "tests/win32/check.h"
#include "tests/win32/dialog_templates.h"
#include "tests/win32/loaded_module.h"
#include "tests/win32/pe_image.h"

using namespace pe_reader;

namespace {

std::string gModulePath;
std::string gWork;
HMODULE gModule = nullptr;

LPCSTR word(platform::ResName n) {
    return n.text != nullptr ? n.text : MAKEINTRESOURCEA(n.id);
}

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

void testExports() {
    for (const char* name : {"xFilter", "ZephraDlgProc", "MakeDlgProc"}) {
        CHECK(GetProcAddress(gModule, name) != nullptr, std::string("exported: ") + name);
    }
    for (const char* name :
         {"_xFilter", "ZephraDlgProc@16", "_ZephraDlgProc@16", "MakeDlgProc@16"}) {
        CHECK(GetProcAddress(gModule, name) == nullptr, std::string("not exported: ") + name);
    }
}

void testDataResources() {
    // Every data resource carries exactly the bytes of the module's own list.
    for (const ModuleResource& r : moduleDataResources()) {
        const std::string name = r.type.text ? r.type.text : r.name.text;
        std::vector<uint8_t> bytes;
        if (!CHECK(resourceBytes(gModule, word(r.type), word(r.name), &bytes), "found: " + name)) {
            continue;
        }
        CHECK(bytes == std::vector<uint8_t>(r.data, r.data + r.size), "bytes of " + name);
    }
    // And those bytes are the ones the host expects.
    struct Fixed {
        const char* type;
        int id;
        std::vector<uint8_t> bytes;
    };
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
        resourceBytes(gModule, f.type, MAKEINTRESOURCEA(f.id), &bytes);
        CHECK(bytes == f.bytes, std::string("host data ") + f.type);
    }
    std::vector<uint8_t> text;
    resourceBytes(gModule, "TEXT", MAKEINTRESOURCEA(IDR_TEXT), &text);
    std::vector<uint8_t> expectedText(253, 0);
    std::memcpy(expectedText.data() + 2, "Tinctor", 7);
    CHECK(text == expectedText, "TEXT: a 16-bit 0, then the title zero-filled to 253 bytes");

    std::vector<uint8_t> parm;
    resourceBytes(gModule, "PARM", MAKEINTRESOURCEA(IDR_PARM), &parm);
    ParamBlock defaults = makeDefaultParams();
    CHECK(
        parm.size() == sizeof defaults && std::memcmp(parm.data(), &defaults, sizeof defaults) == 0,
        "PARM holds the embedded defaults");
    CHECK_EQ(defaults.size, 8300, "PARM size field");
    CHECK(std::strcmp(defaults.title, "Tinctor") == 0 &&
              std::strcmp(defaults.moduleName, "single") == 0 &&
              std::strcmp(defaults.formula[0], "b") == 0 &&
              std::strcmp(defaults.formula[3], "a") == 0,
          "PARM texts");

    // First and last entries of the three tables.
    struct Table {
        const char* name;
        size_t size;
        int first;
        int last;
        bool isSigned;
    };
    for (const Table& t :
         {Table{"COSINE", 512, 16384, 101, true}, Table{"ARCTAN", 2048, 64, 51472, false},
          Table{"VECTOR", 2048, 32, 27132, false}}) {
        std::vector<uint8_t> bytes;
        resourceBytes(gModule, MAKEINTRESOURCEA(10), t.name, &bytes);
        if (!CHECK(bytes.size() == t.size, std::string("size of ") + t.name)) continue;
        auto entry = [&](size_t i) {
            const int v = bytes[2 * i] | (bytes[2 * i + 1] << 8);
            return t.isSigned ? static_cast<int16_t>(v) : v;
        };
        CHECK_EQ(entry(0), t.first, std::string("first entry of ") + t.name);
        CHECK_EQ(entry(t.size / 2 - 1), t.last, std::string("last entry of ") + t.name);
    }

    // The other resources are there in language 1033 too.
    struct Other {
        LPCSTR type;
        int id;
        const char* what;
    };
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
        CHECK(
            FindResourceExA(gModule, o.type, MAKEINTRESOURCEA(o.id), kResourceLanguage) != nullptr,
            std::string("in language 1033: ") + o.what);
    }
}

void testStrings() {
    for (int id = 1024; id <= 1039; ++id) {
        std::string expected;
        for (const ModuleString& s : moduleStrings()) {
            if (s.id == id) expected = s.text;
        }
        char text[512] = {};
        const int n = LoadStringA(gModule, id, text, sizeof text);
        CHECK(n == static_cast<int>(expected.size()) && expected == text,
              "string " + std::to_string(id) + " reads \"" + text + "\"");
    }
    char done[512] = {};
    LoadStringA(gModule, IDS_BUILD_DONE, done, sizeof done);
    CHECK(std::strstr(done, "(%s).\r\n\r\nThis plug-in") != nullptr, "1034 keeps CR LF CR LF");
}

void testIcon() {
    std::vector<uint8_t> group;
    resourceBytes(gModule, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(IDI_ERROR_MARK), &group);
    // One entry: 32 x 32, 16 colours, 1 plane, 4 bits, 744 bytes, icon id 1.
    CHECK(group == bytesOf({0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 0x02, 0, 0, 1, 0}),
          "icon group 105");
    std::vector<uint8_t> image;
    resourceBytes(gModule, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(1), &image);
    CHECK_EQ(image.size(), size_t{744}, "size of icon 1");
    CHECK(LoadIconA(gModule, MAKEINTRESOURCEA(IDI_ERROR_MARK)) != nullptr, "icon 105 loads");
}

void testDialogTemplates() {
    for (int id : {IDD_EDITOR, IDD_SLIDERS, IDD_BUILD}) {
        std::vector<uint8_t> bytes;
        resourceBytes(gModule, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), &bytes);
        checkDialogTemplate(id, bytes);
    }
}

void testBuilderView() {
    std::vector<uint8_t> file;
    if (!CHECK(readWholeFile(gModulePath, &file), "module file read")) return;
    CHECK(imageKind(file) == ImageKind::Pe, "the module is a PE image");
    const ModuleLayout layout = locateDirectories(file);
    if (!CHECK(layout.found, "both directories lie in sections")) return;
    CHECK(layout.resourceSection != layout.exportSection, "export and resource sections differ");
    CHECK(file.size() > layout.nameString + 12 &&
              std::memcmp(file.data() + layout.nameString, "singleZ.mtx", 12) == 0,
          "export directory names the module singleZ.mtx");

    const std::vector<ResourceRow> rows = listNamedResources(file, layout);
    struct Expected {
        const char* type;
        int id;
    };
    const Expected expected[] = {
        {"FLTD", 1}, {"FLVS", 1000}, {"PARM", 16000}, {"TEXT", 1000}, {"TYPE", 1000}};
    if (!CHECK_EQ(rows.size(), std::size(expected), "rows of string-named types")) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResourceRow& row = rows[i];
        CHECK(row.type == expected[i].type && row.id == expected[i].id,
              "row " + std::to_string(i) + " is " + row.type + " " + std::to_string(row.id));
        std::vector<uint8_t> api;
        resourceBytes(gModule, row.type.c_str(), MAKEINTRESOURCEA(row.id), &api);
        CHECK(row.position + uint64_t{row.size} <= file.size() && row.size == api.size() &&
                  std::memcmp(file.data() + row.position, api.data(), api.size()) == 0,
              "file bytes at the position of " + row.type + " are its data");
    }
}

void testEntry() {
    XFilterEntry entry = entryOf(gModule);
    if (!CHECK(entry != nullptr, "xFilter")) return;
    TestHost host(8, 6);
    XFilterCall call = callXFilter(entry, 2, host.video);
    CHECK_EQ(call.result, -1, "unknown selector");
    CHECK(call.cdeclKept, "xFilter leaves its arguments to the caller (cdecl)");
    if (!CHECK(host.record()->specsHandle != nullptr, "the first call creates the state")) return;
    const ParamBlock defaults = makeDefaultParams();
    CHECK(std::memcmp(paramsIn(host), &defaults, sizeof defaults) == 0,
          "the state's parameters at byte 26046 are the PARM resource");
    CHECK_EQ(callXFilter(entry, -1, host.video).result, -1, "selector -1");

    // A custom filter without controls: setup compiles, shows nothing and confirms.
    paramsIn(host)->standalone = 1;
    paramsIn(host)->hasControls = 0;
    std::snprintf(paramsIn(host)->formula[0], kFormulaCapacity, "255-b");
    CHECK_EQ(callXFilter(entry, 1, host.video).result, 0, "setup without a dialog");
    for (int i = 0; i < 8 * 6; ++i) host.srcPixels[4 * i] = static_cast<uint8_t>(i);
    call = callXFilter(entry, 0, host.video);
    CHECK_EQ(call.result, 0, "execute");
    CHECK(call.cdeclKept, "execute keeps cdecl");
    CHECK_EQ(host.dstPixels[4 * 5], 250, "the frame was rendered (blue = 255 - b)");
}

// The convention check itself: a callee that removes its arguments is caught.
extern "C" int16_t __stdcall popsItsArguments(int16_t, HostHandle) {
    return 7;
}
extern "C" int16_t leavesItsArguments(int16_t, HostHandle) {
    return 8;
}

void testConventionCheck() {
    const XFilterCall wrong = callXFilter(
        reinterpret_cast<XFilterEntry>(reinterpret_cast<void*>(popsItsArguments)), 0, nullptr);
    CHECK(!wrong.cdeclKept && wrong.result == 7, "a stdcall entry is caught");
    const XFilterCall right = callXFilter(leavesItsArguments, 0, nullptr);
    CHECK(right.cdeclKept && right.result == 8, "a cdecl entry passes");
}

// A module without PARM: its parameters stay zero, so it is an editor with empty texts.
void testModuleWithoutParm() {
    std::vector<uint8_t> file;
    readWholeFile(gModulePath, &file);
    const ModuleLayout layout = locateDirectories(file);
    // Rename the type "PARM" in place (to "PARX"); it keeps its place in the sorted directory.
    const uint8_t name[] = {4, 0, 'P', 0, 'A', 0, 'R', 0, 'M', 0};
    size_t at = layout.resourceDir;
    while (at + sizeof name <= file.size() && std::memcmp(&file[at], name, sizeof name) != 0) ++at;
    if (!CHECK(at + sizeof name <= file.size(), "the type name PARM in the resource section"))
        return;
    file[at + 8] = 'X';
    const std::string copy = gWork + "\\noparm.mtx";
    if (!CHECK(writeWholeFile(copy, file), "copy written")) return;

    HMODULE module = LoadLibraryA(copy.c_str());
    if (!CHECK(module != nullptr, "the copy loads")) return;
    CHECK(FindResourceA(module, MAKEINTRESOURCEA(IDR_PARM), "PARM") == nullptr,
          "the copy has no PARM");
    XFilterEntry entry = entryOf(module);
    {
        TestHost host(8, 6);
        callXFilter(entry, 2, host.video);
        const auto* bytes = reinterpret_cast<const uint8_t*>(paramsIn(host));
        bool allZero = true;
        for (int i = 0; i < kParamBlockSize; ++i) allZero = allZero && bytes[i] == 0;
        CHECK(allZero, "parameters all zero: editor mode, empty title, names and formulas");

        // Setup opens the editor, whose Cancel makes it return 1.
        Script script;
        std::string error;
        parseScript(
            "dialog \" Settings\"\nexpect-text 201 \"\"\nexpect-visible 131 0\n"
            "click 2\nexpect-result 1\n",
            &script, &error);
        ScriptRun* run = startScript(script, stdout);
        const int16_t result = callXFilter(entry, 1, host.video).result;
        reportSetupResult(run, result);
        CHECK(finishScript(run), "the editor opened and was cancelled");
        CHECK_EQ(result, 1, "setup after Cancel");
    }
    FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: module_tests MODULE WORK_FOLDER\n");
        return 2;
    }
    gModulePath = argv[1];
    gWork = argv[2];
    CreateDirectoryA(gWork.c_str(), nullptr);
    StandinStartHost(nullptr);
    gModule = LoadLibraryA(gModulePath.c_str());
    if (gModule == nullptr) {
        std::printf("cannot load %s (error %lu)\n", gModulePath.c_str(), GetLastError());
        return 1;
    }
    return runGroups({
        {"exports", testExports},
        {"data resources", testDataResources},
        {"strings", testStrings},
        {"icon", testIcon},
        {"dialog templates", testDialogTemplates},
        {"builder's view", testBuilderView},
        {"entry", testEntry},
        {"convention check", testConventionCheck},
        {"module without PARM", testModuleWithoutParm},
    });
}
