// The dialogs of the module end to end in the stand-in host, driven by scripts: the editor with
// its error buttons, preview, Load and Save; the slider dialog of a custom filter; the build
// dialog's name checks. Pictures of dialogs 101, 102 and 104 are written as PNG files.
// Usage: dialog_tests MODULE WORK_FOLDER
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
#include "tests/win32/check.h"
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
    if (!CHECK(parseScript(text, &script, &error), "the script parses: " + error)) return false;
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
    if (!CHECK(readBmp(path, &shot, &error), what + ": " + error)) return;
    if (!CHECK(shot.width == 160 && shot.height == 120, what + ": the preview is 160 x 120")) {
        return;
    }
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const uint8_t* seen = &shot.pixels[(static_cast<size_t>(y) * 160 + x) * 4];
            const std::array<uint8_t, 3> want = expected(x, y);
            if (std::memcmp(seen, want.data(), 3) != 0) ++wrong;
        }
    }
    CHECK_EQ(wrong, 0, what + ": preview pixels that differ");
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

void testEditor() {
    TestHost host(80, 60);
    fillSource(host);
    createState(host);
    const std::string preview = inWork("preview.bmp");
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "expect-text 201 \"b\"\nexpect-text 202 \"g\"\nexpect-text 203 \"r\"\n"
        "expect-text 204 \"a\"\n"
        "expect-visible 106 1\nexpect-absent 1401\nexpect-absent 1408\n"
        // A formula longer than a field holds is refused, not cut to its first 1023 characters.
        "set-text 201 \"" +
        std::string(1020, ' ') +
        "1000\"\n"
        "message \"A formula holds at most 1023 characters: the text that did not fit was "
        "refused, and the formula is as it was.\" \"Tinctor\"\n"
        "expect-text 201 \"b\"\n"
        "set-text 203 \"r + zork * 2\"\n"
        "ticks 1\n"
        "expect-visible 208 1\nexpect-visible 206 0\n"
        "capture " +
        quoted(inWork("dialog101-error.png")) +
        "\n"
        "click 208\n"
        "expect-focus 203\nexpect-selection 203 4 8\n"
        "set-text 201 \"255 - b\"\n"
        "click 1\n"  // stays open: red still fails
        "expect-focus 203\nexpect-selection 203 4 8\n"
        "expect-text 201 \"255 - b\"\n"
        "set-text 203 \"r\"\n"
        "ticks 1\n"
        "expect-visible 208 0\n"
        // After the full repaint of the capture, as when a window that covered the dialog goes.
        "capture " +
        quoted(inWork("dialog101.png")) +
        "\n"
        "capture-control 106 " +
        quoted(preview) +
        "\n"
        "click 1\n"
        "expect-result 0\n";
    int16_t result = -1;
    CHECK(setupWithScript(host, text, &result), "the editor script passed");
    CHECK_EQ(result, 0, "setup after OK");
    CHECK(std::strcmp(paramsIn(host)->formula[0], "255 - b") == 0, "OK keeps the typed formula");
    // Its 80 x 60 pixels, each drawn as 2 x 2 screen pixels, show 255 - b of the frame.
    checkPreview(preview, "the filtered frame", [&](int x, int y) {
        const uint8_t* source = &host.srcPixels[(static_cast<size_t>(y / 2) * 80 + x / 2) * 4];
        return std::array<uint8_t, 3>{static_cast<uint8_t>(255 - source[0]), source[1], source[2]};
    });
}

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

// Single Expression hides the three other fields and their labels; the scrubber fetches its
// frame through the host's callback for the preview; the animation steps through the clip.
void testScrubberAnimationAndSingleExpression() {
    TestHost host(80, 60);
    createState(host);
    host.record()->total = 16;
    host.record()->frameCallback = paintFrame;
    const std::string scrubbed = inWork("preview-frame7.bmp");
    const std::string animated = inWork("preview-animated.bmp");
    DeleteFileA(animated.c_str());
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "set-text 203 \"r +\"\n"  // hidden by Single Expression: neither its button nor OK
        "click 251\n"
        "expect-checked 251 1\n"
        "expect-visible 201 0\nexpect-visible 202 0\nexpect-visible 203 0\n"
        "expect-visible 143 0\nexpect-visible 144 0\nexpect-visible 145 0\n"
        "expect-visible 146 0\nexpect-visible 204 1\n"
        "set-text 204 \"b\"\n"
        "slider 409 7\n"
        "ticks 1\n"
        "expect-visible 208 0\n"
        "capture " +
        quoted(inWork("dialog101-single.png")) +
        "\n"
        "capture-control 106 " +
        quoted(scrubbed) +
        "\n"
        "click 252\n"
        "ticks 2\n"
        "click 252\n"
        "ticks 1\n"
        "capture-control 106 " +
        quoted(animated) +
        "\n"
        "click 1\n"
        "expect-result 0\n";
    int16_t result = -1;
    CHECK(setupWithScript(host, text, &result), "the scrubber and animation script passed");
    CHECK_EQ(paramsIn(host)->singleExpression, 1, "Single Expression is stored");
    CHECK(std::strcmp(paramsIn(host)->formula[2], "r +") == 0, "the hidden formula is kept");
    // The single expression "b" gives every channel the frame's blue.
    const auto grey = [](int level) {
        const auto v = static_cast<uint8_t>(level);
        return [v](int, int) { return std::array<uint8_t, 3>{v, v, v}; };
    };
    checkPreview(scrubbed, "the preview of frame 7", grey(70));
    const int32_t part = host.record()->part;
    bool ninth = false;
    for (int step = 0; step <= 8; ++step) ninth = ninth || part == 15 * step / 8;
    CHECK(ninth, "the animation moved to a ninth of the clip's frames 0..15: frame " +
                     std::to_string(part));
    checkPreview(animated, "the preview of the animation's last frame", grey(part * 10));
}

void testLoadAndSave() {
    TestHost host(80, 60);
    createState(host);
    const std::string file = inWork("roundtrip.vxs");
    DeleteFileA(file.c_str());
    const std::string text =
        "dialog \"Tinctor Settings\"\n"
        "set-text 202 \"255 - g\"\n"
        "slider 402 77\n"
        "ticks 1\n"
        "click 302\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "click 302\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "answer yes\n"  // it exists now: replace it
        "set-text 202 \"g\"\n"
        "slider 402 3\n"
        "ticks 1\n"
        "click 301\n"
        "file-dialog " +
        quoted(file) +
        "\n"
        "expect-text 202 \"255 - g\"\n"
        "expect-text 124 \"77\"\n"
        "click 301\n"
        "file-dialog " +
        quoted(inWork("missing.vxs")) +
        "\n"
        "message \"An error occured while trying to open the settings file.\" \"Tinctor\"\n"
        "click 1\n"
        "expect-result 0\n";
    int16_t result = -1;
    CHECK(setupWithScript(host, text, &result), "the load and save script passed");
    CHECK(std::strcmp(paramsIn(host)->formula[1], "255 - g") == 0, "the loaded formula");
    CHECK_EQ(paramsIn(host)->sliderValue[1], 77, "the loaded slider");
}

void testSliderDialog() {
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
        "expect-text 147 \"Made by the test\"\n"
        "expect-visible 140 1\nexpect-text 140 \"Contrast &Map\"\n"
        "expect-text 138 \"R&D level\"\n"
        "expect-visible 136 1\nexpect-text 136 \"Strength:\"\n"
        "expect-visible 133 0\nexpect-visible 134 0\nexpect-visible 131 0\n"
        "expect-absent 401\nexpect-absent 402\nexpect-absent 405\nexpect-absent 407\n"
        "expect-absent 201\n"
        "expect-visible 125 1\nexpect-visible 123 0\n"
        "slider 406 200\n"
        "expect-text 128 \"200\"\n"
        "capture " +
        quoted(inWork("dialog102.png")) +
        "\n"
        "click 1\n"
        "expect-result 0\n";
    int16_t result = -1;
    CHECK(setupWithScript(host, text, &result), "the slider dialog script passed");
    CHECK_EQ(p->sliderValue[5], 200, "the moved slider");
    CHECK_EQ(p->sliderValue[0], 42, "a slider that is not shown keeps its value");
}

void testBuildDialog() {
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
        "click 303\n"
        "dialog \"Build Custom Filter\"\n"
        "expect-text 501 \"single\"\nexpect-text 502 \"Tinctor\"\n"
        "set-text 501 \"MONTINFO\"\n"
        "focus 502\n"
        "message " +
        reserved +
        "expect-focus 501\nexpect-selection 501 0 8\n"
        "click 1\n"
        "message " +
        reserved +
        "set-text 501 \"tinctor\"\n"
        "focus 502\n"
        "message " +
        exists +
        "expect-focus 501\n"
        "focus 502\n"
        "expect-focus 502\n"  // no change since: no message
        "set-text 501 \"con\"\n"
        "click 1\n"
        "message\n"
        "set-text 501 \"glow\"\n"
        "click 520\nclick 510\n"
        "expect-checked 520 0\n"
        "capture " +
        quoted(inWork("dialog104.png")) +
        "\n"
        "click 1\n"
        // OK builds the module beside the running one and says where.
        "message \"Custom plug-in created and placed in the Montaro plug-ins folder (" +
        quoted(built).substr(1, quoted(built).size() - 2) +
        ").\\r\\n\\r\\nThis plug-in will become available the next time you start "
        "Montaro.\" \"Tinctor\"\n"
        "dialog \"Tinctor Settings\"\n"
        "click 2\n"
        "expect-result 1\n";
    int16_t result = -1;
    DeleteFileA(built.c_str());
    CHECK(setupWithScript(host, text, &result), "the build dialog script passed");
    CHECK(GetFileAttributesA(built.c_str()) != INVALID_FILE_ATTRIBUTES, "glow.mtx was built");
    CHECK_EQ(result, 1, "setup after the editor's Cancel");
    CHECK(std::strcmp(paramsIn(host)->moduleName, "single") == 0,
          "the editor's Cancel restores the module name");

    // The build dialog's Cancel stores nothing and builds nothing: the editor's OK, which keeps
    // every edit, then leaves the names and flags as they were.
    TestHost other(80, 60);
    createState(other);
    const std::string notBuilt = gModuleFolder + "other.mtx";
    DeleteFileA(notBuilt.c_str());
    const std::string cancelText =
        "dialog \"Tinctor Settings\"\n"
        "click 303\n"
        "dialog \"Build Custom Filter\"\n"
        "set-text 502 \"Other\"\n"
        "set-text 501 \"other\"\n"
        "click 520\n"
        "click 2\n"
        "dialog \"Tinctor Settings\"\n"
        "click 1\n"
        "expect-result 0\n";
    CHECK(setupWithScript(other, cancelText, &result), "the build dialog's Cancel script passed");
    const ParamBlock* p = paramsIn(other);
    CHECK(std::strcmp(p->title, "Tinctor") == 0 && std::strcmp(p->moduleName, "single") == 0 &&
              p->sliderEnabled[0] == 0 && p->hasControls == 0,
          "the build dialog's Cancel leaves the block as it was");
    CHECK(GetFileAttributesA(notBuilt.c_str()) == INVALID_FILE_ATTRIBUTES, "nothing was built");
}

}  // namespace

int main(int argc, char** argv) {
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
    return runGroups({
        {"editor", testEditor},
        {"load and save", testLoadAndSave},
        {"scrubber, animation and single expression", testScrubberAnimationAndSingleExpression},
        {"slider dialog", testSliderDialog},
        {"build dialog", testBuildDialog},
    });
}
