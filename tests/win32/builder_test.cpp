// The builder on the delivered module, under Wine: the patch step on the real file (its export
// and resource data must lie in sections of their own), Build through the Windows file mapping
// with its messages, and the built modules loaded and run as custom filters.
// Usage: builder_tests MODULE WORK_FOLDER
#include "params/builder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/script.h"
#include "hosts/standin/xfilter_call.h"
#include "params/builder_patch.h"
#include "platform/win32/module_handles.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"
#include "tests/win32/loaded_module.h"
#include "tests/win32/pe_image.h"
#include "ui/build_report.h"

namespace {

// Checks that a module patched with a set of editor settings works as a filter of its own and
// renders the same frame as the delivered module does with those settings. liveBlock makes the
// settings; frameOfEditor and frameOfBuilt each take a fresh 8 by 6 host through the entry point's
// calls 2, 1 and 0: new instance, setup, render. The first test patches bytes in memory and writes
// the files itself, while the second runs the build with a copied module as the running one. main
// fills the two global paths from the command line before the tests run.
constexpr int kWidth = 8;
constexpr int kHeight = 6;

std::string gModulePath;
std::string gWork;

// The settings a case is built from. Formula 2 reads ctl(1), which is 128 here, so the frame
// depends on the slider value as well as on the formulas. Slider 1 is enabled exactly when the
// block has controls.
ParamBlock liveBlock(const char* moduleName, bool controls) {
    ParamBlock p = makeDefaultParams();
    std::snprintf(p.moduleName, sizeof p.moduleName, "%s", moduleName);
    std::snprintf(p.title, sizeof p.title, "Warm Glow");
    setFormula(p, 0, "255 - b");
    setFormula(p, 2, "r * ctl(1) / 255");
    p.sliderValue[1] = 128;
    p.hasControls = controls ? 1 : 0;
    p.sliderEnabled[1] = p.hasControls;
    return p;
}

// Gives each host the same bytes, so that two frames can be compared. The value wraps at 256: byte
// 36 is 255 and byte 37 is 262 - 256 = 6.
void fillSource(TestHost& host) {
    for (size_t i = 0; i < host.srcPixels.size(); ++i) {
        host.srcPixels[i] = static_cast<uint8_t>(i * 7 + 3);
    }
}

// The frame the delivered module renders with `params` written into its state.
std::vector<uint8_t> frameOfEditor(HMODULE module, const ParamBlock& params) {
    TestHost host(kWidth, kHeight);
    // Call 2 sets up the instance whose block paramsIn then returns, so it has to come before the
    // settings are written.
    callXFilter(entryOf(module), 2, host.video);
    *paramsIn(host) = params;
    // These two are set after the copy, which would overwrite them. A standalone block without
    // controls goes through setup with no script to answer a dialog, as in frameOfBuilt.
    paramsIn(host)->standalone = 1;
    paramsIn(host)->hasControls = 0;
    callXFilter(entryOf(module), 1, host.video);
    fillSource(host);
    callXFilter(entryOf(module), 0, host.video);
    return host.dstPixels;
}

// Runs setup of a built module; with controls its slider dialog is confirmed by a script.
std::vector<uint8_t> frameOfBuilt(HMODULE module, bool controls, const ParamBlock& expected) {
    TestHost host(kWidth, kHeight);
    XFilterEntry entry = entryOf(module);
    callXFilter(entry, 2, host.video);
    EXPECT_EQ(std::memcmp(paramsIn(host), &expected, sizeof expected), 0)
        << "a new instance loads the patched PARM";
    int16_t result;
    if (controls) {
        Script script;
        std::string error;
        parseScript("dialog\nclick IDOK\nexpect-result 0\n", &script, &error);
        // The script has to be running before setup is called, because setup does not return until
        // its dialog is closed. The result goes to the script afterwards for its expect-result
        // step.
        ScriptRun* run = startScript(script, stdout);
        result = callXFilter(entry, 1, host.video).result;
        reportSetupResult(run, result);
        EXPECT_TRUE(finishScript(run)) << "the slider dialog opened and was confirmed";
    } else {
        result = callXFilter(entry, 1, host.video).result;
    }
    EXPECT_EQ(result, 0) << "setup of the custom filter";
    fillSource(host);
    callXFilter(entry, 0, host.video);
    return host.dstPixels;
}

}  // namespace

// The patch step on the delivered file, checked through an independent reader of the file and
// through the loader's view of the new module.
TEST(Builder, PatchOnTheDeliveredModule) {
    std::vector<uint8_t> original;
    ASSERT_TRUE(pe_reader::readWholeFile(gModulePath, &original)) << "module file read";
    HMODULE source = LoadLibraryA(gModulePath.c_str());
    ASSERT_NE(source, nullptr) << "the delivered module loads";
    struct Case {
        const char* name;
        bool controls;
        const char* exportName;
    };
    // The export name is the module name brought to seven characters, padded with Z or cut, plus
    // ".mtx": "ab" gives "abZZZZZ.mtx", and "abcdefgh" loses its h.
    const Case cases[] = {{"ab", false, "abZZZZZ.mtx"},
                          {"abcdefgh", true, "abcdefg.mtx"},
                          {"ab", true, "abZZZZZ.mtx"},
                          {"abcdefgh", false, "abcdefg.mtx"}};
    int index = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + (c.controls ? " with controls" : "");
        std::vector<uint8_t> file = original;
        const ParamBlock live = liveBlock(c.name, c.controls);
        ParamBlock scratch;
        const PatchOutcome outcome = patchCustomFilter(file, live, &scratch);
        // A link that merged the export and resource data into one section fails here.
        const bool patched = outcome.status == PatchStatus::Finished && outcome.resourcesWritten;
        EXPECT_TRUE(patched) << label << ": the patch step finished and wrote PARM and TEXT";
        if (!patched) continue;
        const pe_reader::ModuleLayout layout = pe_reader::locateDirectories(file);
        // Seven characters, four for ".mtx" and the closing zero make the 12 bytes compared. The
        // bounds test comes first so that memcmp stays inside the file.
        EXPECT_TRUE(layout.found && layout.nameString + 12 <= file.size() &&
                    std::memcmp(file.data() + layout.nameString, c.exportName, 12) == 0)
            << label << ": export directory names " << c.exportName;

        // The number keeps the two "ab" cases, and the two "abcdefgh" ones, from sharing a file:
        // ab-0.mtx and ab-2.mtx when all four are patched.
        const std::string path = gWork + "\\" + c.name + "-" + std::to_string(index++) + ".mtx";
        const bool written = pe_reader::writeWholeFile(path, file);
        EXPECT_TRUE(written) << label << ": written";
        if (!written) continue;
        HMODULE built = LoadLibraryA(path.c_str());
        EXPECT_NE(built, nullptr) << label << ": the new module loads";
        if (built == nullptr) continue;
        ParamBlock expected = live;
        expected.standalone = 1;
        std::vector<uint8_t> parm, text;
        EXPECT_TRUE(resourceBytes(built, "PARM", MAKEINTRESOURCEA(16000), &parm) &&
                    parm.size() == sizeof expected &&
                    std::memcmp(parm.data(), &expected, sizeof expected) == 0)
            << label << ": PARM is the live block with standalone 1";
        // The title starts at byte 2 and the rest is zero. The whole vector is compared, so stray
        // bytes after the title fail as well. With controls the title gains "..." and takes bytes
        // 2 to 13.
        std::vector<uint8_t> expectedText(253, 0);
        const char* title = c.controls ? "Warm Glow..." : "Warm Glow";
        std::memcpy(expectedText.data() + 2, title, std::strlen(title));
        EXPECT_TRUE(resourceBytes(built, "TEXT", MAKEINTRESOURCEA(1000), &text) &&
                    text == expectedText)
            << label << ": TEXT holds " << title;
        EXPECT_TRUE(frameOfBuilt(built, c.controls, expected) == frameOfEditor(source, live))
            << label << ": the custom filter renders what the editor's settings render";
        FreeLibrary(built);
    }
    FreeLibrary(source);
}

// Build as the editor runs it, with the copy of the delivered module as the running module.
TEST(Builder, BuildUnderWine) {
    const std::string folder = gWork + "\\running";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string running = folder + "\\tinctor.mtx";
    ASSERT_NE(CopyFileA(gModulePath.c_str(), running.c_str(), FALSE), 0) << "module copied";
    HMODULE module = LoadLibraryA(running.c_str());
    ASSERT_NE(module, nullptr) << "the copy loads";
    moduleInstance = module;

    // The message names the target by the full path the module's own path gives.
    char own[MAX_PATH];
    GetModuleFileNameA(module, own, sizeof own);
    std::string target = own;
    // Keeps the path up to and including its last backslash and puts the new file name behind it.
    target = target.substr(0, target.rfind('\\') + 1) + "warm.mtx";
    // Without this, a file left by an earlier run could pass for the one built below.
    DeleteFileA(target.c_str());
    const ParamBlock live = liveBlock("warm", false);
    Script script;
    // The step is put together directly because its text holds line breaks, while the text given
    // to parseScript has one step per line.
    script.steps.push_back(
        {1,
         "message",
         {"Custom plug-in created and placed in the Montaro plug-ins folder (" + target +
              ").\r\n\r\nThis plug-in will become available the next time you start Montaro.",
          "Warm Glow"}});
    ScriptRun* run = startScript(script, stdout);
    const bool built = reportBuild(buildCustomFilter(live), live);
    reportSetupResult(run, 0);
    EXPECT_TRUE(finishScript(run))
        << "the success message shows the path, with the title as caption";
    EXPECT_TRUE(built) << "built";
    std::vector<uint8_t> file;
    const bool there = pe_reader::readWholeFile(target, &file);
    EXPECT_TRUE(there) << "the new module is there";
    if (there) {
        const CustomFilterInfo info = readCustomFilter(file);
        EXPECT_TRUE(std::strcmp(info.exportName, "warmZZZ.mtx") == 0 &&
                    info.params.standalone == 1 && std::strcmp(info.menuTitle, "Warm Glow") == 0)
            << "the file was patched through its mapping";
        HMODULE copy = LoadLibraryA(target.c_str());
        ParamBlock expected = live;
        expected.standalone = 1;
        EXPECT_TRUE(copy != nullptr &&
                    frameOfBuilt(copy, false, expected) == frameOfEditor(module, live))
            << "the built module runs as the custom filter";
        if (copy != nullptr) FreeLibrary(copy);
    }

    // A target that cannot be created: a folder holds its name.
    const std::string blocked = folder + "\\busy.mtx";
    // The folder takes the path the build wants for its new file, so opening that file fails.
    CreateDirectoryA(blocked.c_str(), nullptr);
    Script refused;
    refused.steps.push_back(
        {1, "message", {"An error occured while trying to open the settings file.", "Warm Glow"}});
    run = startScript(refused, stdout);
    const ParamBlock busy = liveBlock("busy", false);
    EXPECT_FALSE(reportBuild(buildCustomFilter(busy), busy)) << "not built";
    reportSetupResult(run, 0);
    EXPECT_TRUE(finishScript(run)) << "message 1025";
    EXPECT_NE(GetFileAttributesA(blocked.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u)
        << "the folder in the way is left alone";
    // Cleared before FreeLibrary so that the global does not keep a handle to an unloaded module.
    moduleInstance = nullptr;
    FreeLibrary(module);
}

int main(int argc, char** argv) {
    // InitGoogleTest takes its own flags out of argv, so the count checked next covers the two
    // paths alone.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::printf("usage: builder_tests MODULE WORK_FOLDER\n");
        return 2;
    }
    gModulePath = argv[1];
    gWork = argv[2];
    CreateDirectoryA(gWork.c_str(), nullptr);
    StandinStartHost(nullptr);
    return RUN_ALL_TESTS();
}
