// The dialogs of the module end to end in the stand-in host, driven by scripts: the editor with
// its error buttons, preview, Load and Save; the slider dialog of a custom filter; the build
// dialog's name checks. Pictures of dialogs 101, 102 and 104 are written as PNG files.
// Usage: dialog_tests MODULE WORK_FOLDER
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <string>

#include "hosts/standin/image_file.h"
#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/script.h"
#include "hosts/standin/xfilter_call.h"
#include "params/param_block.h"
#include "tests/support/host_fixture.h"
#include "tests/win32/loaded_module.h"

namespace {

std::string gWork;
XFilterEntry gEntry = nullptr;

// Creates the filter state of the host's record, as the first call of a host does.
void createState(TestHost& host) {
    callXFilter(gEntry, 2, host.video);
}

// Runs setup with the script driving its dialogs; true when every step passed.
bool setupWithScript(TestHost& host, const std::string& text, int16_t* result) {
    Script script;
    std::string error;
    const bool parsed = parseScript(text, &script, &error);
    EXPECT_TRUE(parsed) << "the script parses: " << error;
    if (!parsed) return false;
    ScriptRun* run = startScript(script, stdout);
    *result = callXFilter(gEntry, 1, host.video).result;
    reportSetupResult(run, *result);
    return finishScript(run);
}

// The folder of the running module, as its own file path names it: Build writes there.
std::string gModuleFolder;

std::string inWork(const std::string& name) {
    return gWork + "\\" + name;
}

// A path as a quoted word of a script, its backslashes escaped.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

void setText(char* field, const char* text) {
    std::snprintf(field, kTextCapacity, "%s", text);
}

// The preview against the colour (blue, green, red) that `expected` gives for each of its screen
// pixels, the outermost ring too: the preview's place (control 106) paints nothing over it.
template <typename Expected>
void checkPreview(const std::string& path, const std::string& what, Expected expected) {
    Picture shot;
    std::string error;
    ASSERT_TRUE(readBmp(path, &shot, &error)) << what << ": " << error;
    ASSERT_TRUE(shot.width == 160 && shot.height == 120) << what << ": the preview is 160 x 120";
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const uint8_t* seen = &shot.pixels[(static_cast<size_t>(y) * 160 + x) * 4];
            const std::array<uint8_t, 3> want = expected(x, y);
            if (std::memcmp(seen, want.data(), 3) != 0) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": preview pixels that differ";
}

void fillSource(TestHost& host) {
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            uint8_t* p = &host.srcPixels[(static_cast<size_t>(y) * 80 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 3);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>((x ^ y) * 5);
            p[3] = 255;
        }
    }
}

}  // namespace

TEST(Dialogs, Editor) {
    TestHost host(80, 60);
    fillSource(host);
    createState(host);
    const std::string preview = inWork("preview.bmp");
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "expect-text IDC_FORMULA0 \"b\"\n"
        "expect-text IDC_FORMULA0+1 \"g\"\n"
        "expect-text IDC_FORMULA0+2 \"r\"\n"
        "expect-text IDC_FORMULA0+3 \"a\"\n"
        "expect-visible IDC_PREVIEW 1\n"
        "expect-absent IDC_SLIDER_PLACEHOLDER0\n"
        "expect-absent IDC_SLIDER_PLACEHOLDER0+7\n"
        // A formula longer than a field holds is refused, not cut to its first 1023 characters.
        "set-text IDC_FORMULA0 \"" +
        std::string(1020, ' ') +
        "1000\"\n"
        "message \"A formula holds at most 1023 characters: the text that did not fit was "
        "refused, and the formula is as it was.\" \"Tinctor\"\n"
        "expect-text IDC_FORMULA0 \"b\"\n"
        "set-text IDC_FORMULA0+2 \"r + zork * 2\"\n"
        "ticks 1\n"
        "expect-visible IDC_ERROR0+2 1\n"
        "expect-visible IDC_ERROR0 0\n"
        "capture " +
        quoted(inWork("dialog101-error.png")) +
        "\n"
        "click IDC_ERROR0+2\n"
        "expect-focus IDC_FORMULA0+2\n"
        "expect-selection IDC_FORMULA0+2 4 8\n"
        "set-text IDC_FORMULA0 \"255 - b\"\n"
        "click IDOK\n"  // stays open: red still fails
        "expect-focus IDC_FORMULA0+2\n"
        "expect-selection IDC_FORMULA0+2 4 8\n"
        "expect-text IDC_FORMULA0 \"255 - b\"\n"
        "set-text IDC_FORMULA0+2 \"r\"\n"
        "ticks 1\n"
        "expect-visible IDC_ERROR0+2 0\n"
        // After the full repaint of the capture, as when a window that covered the dialog goes.
        "capture " +
        quoted(inWork("dialog101.png")) +
        "\n"
        "capture-control IDC_PREVIEW " +
        quoted(preview) +
        "\n"
        "click IDOK\n"
        "expect-result 0\n";
    int16_t result = -1;
    EXPECT_TRUE(setupWithScript(host, text, &result)) << "the editor script passed";
    EXPECT_EQ(result, 0) << "setup after OK";
    EXPECT_STREQ(paramsIn(host)->formula[0], "255 - b") << "OK keeps the typed formula";
    // Its 80 x 60 pixels, each drawn as 2 x 2 screen pixels, show 255 - b of the frame.
    checkPreview(preview, "the filtered frame", [&](int x, int y) {
        const uint8_t* source = &host.srcPixels[(static_cast<size_t>(y / 2) * 80 + x / 2) * 4];
        return std::array<uint8_t, 3>{static_cast<uint8_t>(255 - source[0]), source[1], source[2]};
    });
}

namespace {

// The host's frame callback: every pixel of frame n has blue 10 n.
int32_t TINCTOR_CDECL paintFrame(int32_t frame, HostHandle, HostPixMap* map, int32_t) {
    for (int32_t y = map->bounds.top; y < map->bounds.bottom; ++y) {
        uint8_t* row = map->pixels + static_cast<ptrdiff_t>(y - map->bounds.top) * map->rowBytes;
        for (int32_t x = map->bounds.left; x < map->bounds.right; ++x) {
            uint8_t* p = row + static_cast<ptrdiff_t>(x - map->bounds.left) * 4;
            p[0] = static_cast<uint8_t>(frame * 10);
            p[1] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 255;
        }
    }
    return 0;
}

}  // namespace

// Single Expression hides the three other fields and their labels; the scrubber fetches its
// frame through the host's callback for the preview; the animation steps through the clip.
TEST(Dialogs, ScrubberAnimationAndSingleExpression) {
    TestHost host(80, 60);
    createState(host);
    host.record()->total = 16;
    host.record()->frameCallback = paintFrame;
    const std::string scrubbed = inWork("preview-frame7.bmp");
    const std::string animated = inWork("preview-animated.bmp");
    DeleteFileA(animated.c_str());
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        // Hidden by Single Expression: neither its error button nor OK minds it.
        "set-text IDC_FORMULA0+2 \"r +\"\n"
        "click IDC_SINGLE\n"
        "expect-checked IDC_SINGLE 1\n"
        "expect-visible IDC_FORMULA0 0\n"
        "expect-visible IDC_FORMULA0+1 0\n"
        "expect-visible IDC_FORMULA0+2 0\n"
        "expect-visible IDC_LABEL_R 0\n"
        "expect-visible IDC_LABEL_G 0\n"
        "expect-visible IDC_LABEL_B 0\n"
        "expect-visible IDC_LABEL_A 0\n"
        "expect-visible IDC_FORMULA0+3 1\n"
        "set-text IDC_FORMULA0+3 \"b\"\n"
        "slider IDC_SCRUBBER 7\n"
        "ticks 1\n"
        "expect-visible IDC_ERROR0+2 0\n"
        "capture " +
        quoted(inWork("dialog101-single.png")) +
        "\n"
        "capture-control IDC_PREVIEW " +
        quoted(scrubbed) +
        "\n"
        "click IDC_ANIMATE\n"
        "ticks 2\n"
        "click IDC_ANIMATE\n"
        "ticks 1\n"
        "capture-control IDC_PREVIEW " +
        quoted(animated) +
        "\n"
        "click IDOK\n"
        "expect-result 0\n";
    int16_t result = -1;
    EXPECT_TRUE(setupWithScript(host, text, &result)) << "the scrubber and animation script passed";
    EXPECT_EQ(paramsIn(host)->singleExpression, 1) << "Single Expression is stored";
    EXPECT_STREQ(paramsIn(host)->formula[2], "r +") << "the hidden formula is kept";
    // The single expression "b" gives every channel the frame's blue.
    const auto grey = [](int level) {
        const auto v = static_cast<uint8_t>(level);
        return [v](int, int) { return std::array<uint8_t, 3>{v, v, v}; };
    };
    checkPreview(scrubbed, "the preview of frame 7", grey(70));
    const int32_t part = host.record()->part;
    bool ninth = false;
    for (int step = 0; step <= 8; ++step) ninth = ninth || part == 15 * step / 8;
    EXPECT_TRUE(ninth) << "the animation moved to a ninth of the clip's frames 0..15: frame "
                       << part;
    checkPreview(animated, "the preview of the animation's last frame", grey(part * 10));
}

TEST(Dialogs, LoadAndSave) {
    TestHost host(80, 60);
    createState(host);
    const std::string file = inWork("roundtrip.vxs");
    DeleteFileA(file.c_str());
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "set-text IDC_FORMULA0+1 \"255 - g\"\n"
        "slider IDC_SLIDER0+1 77\n"
        "ticks 1\n"
        "click IDC_SAVE\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "click IDC_SAVE\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "answer yes\n"  // it exists now: replace it
        "set-text IDC_FORMULA0+1 \"g\"\n"
        "slider IDC_SLIDER0+1 3\n"
        "ticks 1\n"
        "click IDC_LOAD\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "expect-text IDC_FORMULA0+1 \"255 - g\"\n"
        "expect-text IDC_SLIDER_VALUE0+1 \"77\"\n"
        "click IDC_LOAD\n"
        "file-dialog " +
        quoted(inWork("missing.vxs")) +
        "\n"
        "message \"An error occured while trying to open the settings file.\" \"Tinctor\"\n"
        "click IDOK\n"
        "expect-result 0\n";
    int16_t result = -1;
    EXPECT_TRUE(setupWithScript(host, text, &result)) << "the load and save script passed";
    EXPECT_STREQ(paramsIn(host)->formula[1], "255 - g") << "the loaded formula";
    EXPECT_EQ(paramsIn(host)->sliderValue[1], 77) << "the loaded slider";
}

TEST(Dialogs, SliderDialog) {
    TestHost host(80, 60);
    fillSource(host);
    createState(host);
    ParamBlock* p = paramsIn(host);
    p->standalone = 1;
    p->hasControls = 1;
    p->mapEnabled[1] = 1;
    p->sliderEnabled[5] = 1;
    p->sliderEnabled[7] = 1;
    p->sliderValue[0] = 42;
    setText(p->mapName[1], "Contrast &Map");  // longer than its label: it ends in "..."
    setText(p->sliderName[5], "Strength:");
    setText(p->sliderName[7], "R&D level");  // shown with its "&"
    setText(p->author, "Made by the test");
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "expect-text IDC_AUTHOR \"Made by the test\"\n"
        "expect-visible IDC_MAP_LABEL0+1 1\n"
        "expect-text IDC_MAP_LABEL0+1 \"Contrast &Map\"\n"
        "expect-text IDC_SLIDER_NAME0+7 \"R&D level\"\n"
        "expect-visible IDC_SLIDER_NAME0+5 1\n"
        "expect-text IDC_SLIDER_NAME0+5 \"Strength:\"\n"
        "expect-visible IDC_SLIDER_NAME0+2 0\n"
        "expect-visible IDC_SLIDER_NAME0+3 0\n"
        "expect-visible IDC_SLIDER_NAME0 0\n"
        "expect-absent IDC_SLIDER0\n"
        "expect-absent IDC_SLIDER0+1\n"
        "expect-absent IDC_SLIDER0+4\n"
        "expect-absent IDC_SLIDER0+6\n"
        "expect-absent IDC_FORMULA0\n"
        "expect-visible IDC_SLIDER_VALUE0+2 1\n"
        "expect-visible IDC_SLIDER_VALUE0 0\n"
        "slider IDC_SLIDER0+5 200\n"
        "expect-text IDC_SLIDER_VALUE0+5 \"200\"\n"
        "capture " +
        quoted(inWork("dialog102.png")) +
        "\n"
        "click IDOK\n"
        "expect-result 0\n";
    int16_t result = -1;
    EXPECT_TRUE(setupWithScript(host, text, &result)) << "the slider dialog script passed";
    EXPECT_EQ(p->sliderValue[5], 200) << "the moved slider";
    EXPECT_EQ(p->sliderValue[0], 42) << "a slider that is not shown keeps its value";
}

TEST(Dialogs, BuildDialog) {
    TestHost host(80, 60);
    createState(host);
    const std::string built = gModuleFolder + "glow.mtx";
    const std::string reserved =
        "\"The module name you have chosen is a reserved name.  Please choose a different module "
        "name.\" \"Tinctor\"\n";
    const std::string exists =
        "\"A plug-in with this module name already exists.  Please choose a different module "
        "name.\" \"Tinctor\"\n";
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "click IDC_BUILD\n"
        "dialog \"Build Custom Filter\"\n"
        "expect-text IDC_BUILD_MODULE \"single\"\n"
        "expect-text IDC_BUILD_TITLE \"Tinctor\"\n"
        "set-text IDC_BUILD_MODULE \"MONTINFO\"\n"
        "focus IDC_BUILD_TITLE\n"
        "message " +
        reserved +
        "expect-focus IDC_BUILD_MODULE\n"
        "expect-selection IDC_BUILD_MODULE 0 8\n"
        "click IDOK\n"
        "message " +
        reserved +
        "set-text IDC_BUILD_MODULE \"tinctor\"\n"
        "focus IDC_BUILD_TITLE\n"
        "message " +
        exists +
        "expect-focus IDC_BUILD_MODULE\n"
        "focus IDC_BUILD_TITLE\n"
        "expect-focus IDC_BUILD_TITLE\n"  // no change since: no message
        "set-text IDC_BUILD_MODULE \"con\"\n"
        "click IDOK\n"
        "message\n"
        "set-text IDC_BUILD_MODULE \"glow\"\n"
        "click IDC_BUILD_SLIDER_CHECK0\n"
        "click IDC_BUILD_MAP_CHECK0\n"
        "expect-checked IDC_BUILD_SLIDER_CHECK0 0\n"
        "capture " +
        quoted(inWork("dialog104.png")) +
        "\n"
        "click IDOK\n"
        // OK builds the module beside the running one and says where.
        "message \"Custom plug-in created and placed in the Montaro plug-ins folder (" +
        quoted(built).substr(1, quoted(built).size() - 2) +
        ").\\r\\n\\r\\nThis plug-in will become available the next time you start "
        "Montaro.\" \"Tinctor\"\n"
        "dialog \"Tinctor Settings\"\n"
        "click IDCANCEL\n"
        "expect-result 1\n";
    int16_t result = -1;
    DeleteFileA(built.c_str());
    EXPECT_TRUE(setupWithScript(host, text, &result)) << "the build dialog script passed";
    EXPECT_NE(GetFileAttributesA(built.c_str()), INVALID_FILE_ATTRIBUTES) << "glow.mtx was built";
    EXPECT_EQ(result, 1) << "setup after the editor's Cancel";
    EXPECT_STREQ(paramsIn(host)->moduleName, "single")
        << "the editor's Cancel restores the module name";

    // The build dialog's Cancel stores nothing and builds nothing: the editor's OK, which keeps
    // every edit, then leaves the names and flags as they were.
    TestHost other(80, 60);
    createState(other);
    const std::string notBuilt = gModuleFolder + "other.mtx";
    DeleteFileA(notBuilt.c_str());
    const std::string cancelText =
        "dialog \"Tinctor Settings\"\n"
        "click IDC_BUILD\n"
        "dialog \"Build Custom Filter\"\n"
        "set-text IDC_BUILD_TITLE \"Other\"\n"
        "set-text IDC_BUILD_MODULE \"other\"\n"
        "click IDC_BUILD_SLIDER_CHECK0\n"
        "click IDCANCEL\n"
        "dialog \"Tinctor Settings\"\n"
        "click IDOK\n"
        "expect-result 0\n";
    EXPECT_TRUE(setupWithScript(other, cancelText, &result))
        << "the build dialog's Cancel script passed";
    const ParamBlock* p = paramsIn(other);
    EXPECT_TRUE(std::strcmp(p->title, "Tinctor") == 0 &&
                std::strcmp(p->moduleName, "single") == 0 && p->sliderEnabled[0] == 0 &&
                p->hasControls == 0)
        << "the build dialog's Cancel leaves the block as it was";
    EXPECT_EQ(GetFileAttributesA(notBuilt.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was built";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::printf("usage: dialog_tests MODULE WORK_FOLDER\n");
        return 2;
    }
    CreateDirectoryA(argv[2], nullptr);
    // A full path with the platform's separators, as the file dialogs take it.
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(argv[2], sizeof full, full, nullptr);
    gWork = n > 0 && n < sizeof full ? full : argv[2];
    HWND mainWindow = CreateWindowA("STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
    StandinStartHost(mainWindow);
    // A copy in the work folder runs, so that Build writes its modules there.
    const std::string running = gWork + "\\tinctor.mtx";
    CopyFileA(argv[1], running.c_str(), FALSE);
    HMODULE module = LoadLibraryA(running.c_str());
    if (module == nullptr) {
        std::printf("cannot load %s (error %lu)\n", running.c_str(), GetLastError());
        return 1;
    }
    char own[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, own, sizeof own);
    gModuleFolder = std::string(own, length);
    gModuleFolder.erase(gModuleFolder.rfind('\\') + 1);
    gEntry =
        reinterpret_cast<XFilterEntry>(reinterpret_cast<void*>(GetProcAddress(module, "xFilter")));
    return RUN_ALL_TESTS();
}
