// The stand-in MONTINFO and the script runner, driven through a dialog of our own: the "gedit"
// and "Slider" classes, the dialog data and control rectangles, mpixToScreen, message boxes,
// file dialogs, timer ticks and capturing. The dialog reports what reaches it in labels, which
// the script reads back.
// Usage: standin_controls_test WORK_FOLDER
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/standin/clip.h"
#include "hosts/standin/control_names.h"
#include "hosts/standin/image_file.h"
#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/script.h"
#include "resources/h/resource.h"

namespace {

// The script in the Controls test writes these ids as digits, so a changed value has to be changed
// there too. They also have to stay clear of the ids named in resource.h, because the script
// parser refuses the number of a control that has a name.
enum : int {
    kEdit = 10,
    kSlider = 11,
    kChanges = 20,
    kMoves = 21,
    kBoxAnswered = 22,
    kChosenPath = 23,
    kSelection = 24,
    kTicks = 25,
    kPixMapPlace = 26,
    kToggle = 27,
    kMessageButton = 30,
    kOpenButton = 31,
    kSelectButton = 32,
    kTimerButton = 33,
};

// Indexed by row of the 2 x 2 pixel map: the first colour on top, the second below.
constexpr COLORREF kMapColours[2] = {RGB(255, 0, 0), RGB(0, 255, 0)};
// Has to agree with the script's "ticks 3" step and the label text it expects after that.
constexpr int kTicksWanted = 3;

// Lives in the Controls test and is reached from the dialog through DWLP_USER. The pixel map
// behind pixMap points into pixels, so the object has to outlast both the dialog and the map's
// use.
struct DialogState {
    int changes = 0;
    int moves = 0;
    int ticks = 0;
    int draws = 0;
    HostHandle pixMap = nullptr;
    uint8_t pixels[2 * 2 * 4] = {};
};

std::string gWork;

// The folder as Windows names it, as the file dialog gives paths back.
std::string windowsPath(const char* path) {
    char full[MAX_PATH];
    // On success the return value is the length without the closing zero. It is 0 on failure, and
    // at least the buffer size when the buffer is too small; in both of those cases the path is
    // handed back as given.
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full) : std::string(path);
}

// The in-memory template: items of (class ordinal or name, id, text, style, rectangle).
struct Item {
    // When this is null the class is given by atom instead.
    const wchar_t* cls;
    WORD atom;  // 0x80 Button, 0x81 Edit, 0x82 Static; 0 for a class given by name
    int id;
    const wchar_t* text;
    DWORD style;
    short x, y, cx, cy;
};

// The loop pushes before it tests, so the closing zero is stored as well and an empty string still
// takes one word.
void put(std::vector<WORD>& t, const wchar_t* s) {
    do t.push_back(static_cast<WORD>(*s));
    while (*s++ != 0);
}

// Builds the template word by word in the layout Windows prescribes, so the order of the pushes is
// the format. The "gedit" class has to be registered before the template is used, which main does
// through StandinStartHost; with an unknown class the dialog would not be created.
std::vector<WORD> makeTemplate() {
    // clang-format off
    const Item items[] = {
        {L"gedit", 0,    kEdit,          L"",         ES_MULTILINE | WS_BORDER | WS_TABSTOP, 4, 4, 120, 30},
        {nullptr,  0x82, kChanges,       L"changes 0", 0, 130, 4, 80, 8},
        {nullptr,  0x82, kMoves,         L"moved 0",   0, 130, 14, 80, 8},
        {nullptr,  0x82, kBoxAnswered,   L"",          0, 130, 24, 80, 8},
        {nullptr,  0x82, kChosenPath,    L"",          0, 4, 90, 200, 8},
        {nullptr,  0x82, kSelection,     L"",          0, 130, 34, 80, 8},
        {nullptr,  0x82, kTicks,         L"ticks 0",   0, 130, 44, 80, 8},
        {nullptr,  0x82, kPixMapPlace,   L"",          SS_BLACKFRAME, 130, 54, 24, 24},
        {nullptr,  0x80, kToggle,        L"Toggle",    BS_AUTOCHECKBOX, 4, 60, 50, 10},
        {nullptr,  0x80, kMessageButton, L"Message",   BS_PUSHBUTTON, 4, 74, 40, 12},
        {nullptr,  0x80, kOpenButton,    L"Open",      BS_PUSHBUTTON, 48, 74, 40, 12},
        {nullptr,  0x80, kSelectButton,  L"Select",    BS_PUSHBUTTON, 92, 74, 40, 12},
        {nullptr,  0x80, kTimerButton,   L"Timer",     BS_PUSHBUTTON, 136, 74, 40, 12},
        {nullptr,  0x80, IDOK,           L"OK",        BS_DEFPUSHBUTTON, 160, 100, 40, 12},
    };
    // clang-format on
    std::vector<WORD> t;
    // Low word first, as a 32-bit value lies in memory.
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    // DS_SETFONT promises a point size and a font name after the title. Leaving out either would
    // make Windows read the first item from the wrong place.
    dword(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT);
    dword(0);
    // Taken from the array, so an item can be added to the table without touching a count.
    t.push_back(static_cast<WORD>(std::size(items)));
    for (short v : {10, 10, 220, 120}) t.push_back(static_cast<WORD>(v));
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    put(t, L"Controls");
    t.push_back(8);
    put(t, L"MS Sans Serif");
    for (const Item& item : items) {
        if (t.size() % 2 != 0) t.push_back(0);  // items start on 32-bit boundaries
        dword(WS_CHILD | WS_VISIBLE | item.style);
        dword(0);
        for (short v : {item.x, item.y, item.cx, item.cy}) t.push_back(static_cast<WORD>(v));
        t.push_back(static_cast<WORD>(item.id));
        if (item.cls != nullptr) {
            put(t, item.cls);
        } else {
            // 0xFFFF announces that the class follows as a number; any other word there would be
            // read as the start of a class name.
            t.push_back(0xFFFF);
            t.push_back(item.atom);
        }
        put(t, item.text);
        t.push_back(0);  // no creation data
    }
    return t;
}

void setLabel(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Called by the slider whenever it needs its track drawn. It counts the call in the parent
// dialog's state, which lets the test prove that SLM_SETDRAWPROC took effect.
extern "C" void TINCTOR_CDECL drawTrack(HWND slider, HDC dc) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(GetParent(slider), DWLP_USER));
    if (state != nullptr) ++state->draws;
    RECT r;
    GetClientRect(slider, &r);
    HostPrepareDrawing();
    // The test later looks for this same HostGetColor(1) in the captured picture, so the fill has
    // to stay a plain area of that colour.
    HBRUSH fill = CreateSolidBrush(HostGetColor(1));
    FillRect(dc, &r, fill);
    // A brush is made for each drawing, so it has to be released here or repaints would use up GDI
    // objects.
    DeleteObject(fill);
}

void initDialog(HWND dialog, DialogState* state) {
    // Done first, because the commands, paints and track drawings that follow find their state
    // through this pointer.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    HostSetDialogData(dialog, state->pixMap);
    CheckDlgButton(dialog, kToggle, BST_CHECKED);
    // A slider in place, as the editor makes them: same instance, style bits, range and drawing.
    HWND slider =
        CreateWindowExA(0, "Slider", "", WS_CHILD | WS_VISIBLE | 0x0053, 10, 120, 180, 16, dialog,
                        reinterpret_cast<HMENU>(kSlider), HostGetInstance(), nullptr);
    SendMessageA(slider, SLM_SETDRAWPROC, 0, reinterpret_cast<LPARAM>(drawTrack));
    // The range is 0 to 255, low end in the low word. It is why the script's "slider 11 999" step
    // ends at position 255.
    SendMessageA(slider, SLM_SETRANGE, 0, MAKELPARAM(0, 255));
    SendMessageA(slider, SLM_SETPOS, 10, kSliderSetPosFlag);
    // Comes last, when the state, the dialog data and the slider are in place.
    HostInitDialog(dialog);
}

// Turns each event into label text, which is how the script can see it. The counters in the labels
// also show an event that came twice or not at all.
void onCommand(HWND dialog, DialogState* state, int id, int notification) {
    switch (id) {
        case kEdit:
            // An edit control sends other notifications too, such as gaining focus. Counting them
            // would spoil the "changes 1" that the script expects after one set-text.
            if (notification == EN_CHANGE)
                setLabel(dialog, kChanges, "changes " + std::to_string(++state->changes));
            break;
        case kSlider: {
            // The position is asked from the control and not taken from the message, so the label
            // shows the value after limiting: 999 is reported as 255.
            const LRESULT pos = SendDlgItemMessageA(dialog, kSlider, SLM_GETPOS, 0, 0);
            setLabel(dialog, kMoves,
                     "moved " + std::to_string(++state->moves) + " pos " + std::to_string(pos));
            break;
        }
        case kMessageButton:
            // MessageBoxA returns after the box has been closed, so the label below proves that
            // the script answered it.
            MessageBoxA(dialog, "Hello from the test", "Test caption", MB_OK | MB_ICONSTOP);
            setLabel(dialog, kBoxAnswered, "box answered");
            break;
        case kOpenButton: {
            // Starts empty because the file dialog takes the buffer's contents as the proposed
            // file name.
            char path[MAX_PATH] = {};
            OPENFILENAMEA ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = dialog;
            // The list of filters has to end with two zeros: one is written here and the literal
            // adds the other.
            ofn.lpstrFilter = "Settings (*.vxs)\0*.vxs\0";
            ofn.lpstrFile = path;
            ofn.nMaxFile = sizeof path;
            ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
            setLabel(dialog, kChosenPath, GetOpenFileNameA(&ofn) ? path : "cancelled");
            break;
        }
        case kSelectButton: {
            // Sets a selection and reads it back from the control. It needs at least four
            // characters in the edit box, which the script's earlier "hello" provides; the label
            // then reads "sel 2 4".
            SendDlgItemMessageA(dialog, kEdit, EM_SETSEL, 2, 4);
            DWORD start = 0, end = 0;
            SendDlgItemMessageA(dialog, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                reinterpret_cast<LPARAM>(&end));
            setLabel(dialog, kSelection,
                     "sel " + std::to_string(start) + " " + std::to_string(end));
            break;
        }
        case kTimerButton:
            // Without a callback the ticks arrive as WM_TIMER in controlsProc, which stops the
            // timer by the same id, 1.
            SetTimer(dialog, 1, 20, nullptr);
            break;
        case IDOK:
            // OK and Cancel end with different values, so the script's "expect-result 1" also
            // shows which button closed the dialog.
            EndDialog(dialog, 1);
            break;
        case IDCANCEL:
            EndDialog(dialog, 2);
            break;
        default:
            break;
    }
}

INT_PTR CALLBACK controlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. Earlier messages such as WM_SETFONT go to
    // the default branch, which does not use it.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            // lParam is the last argument of DialogBoxIndirectParamA, the test's own DialogState.
            initDialog(dialog, reinterpret_cast<DialogState*>(lParam));
            return TRUE;
        case WM_COMMAND:
            onCommand(dialog, state, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_TIMER:
            // Stops after a known number, so that the count the script reads is exact.
            if (++state->ticks == kTicksWanted) KillTimer(dialog, 1);
            setLabel(dialog, kTicks, "ticks " + std::to_string(state->ticks));
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            RECT place;
            HostGetItemRect(dialog, kPixMapPlace, &place);
            // Shrinks the area by one pixel on each side so that the map does not cover the black
            // frame of the label.
            InflateRect(&place, -1, -1);
            const RECT bounds = {0, 0, 2, 2};
            mpixToScreen(state->pixMap, dc, &bounds, &place);
            // Has to follow BeginPaint in each case: the pair marks the window as painted, and
            // without it WM_PAINT would keep coming.
            EndPaint(dialog, &ps);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Does the picture hold a pixel of this colour?
bool holdsColour(const Picture& p, COLORREF colour) {
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
        // The bytes of a pixel are blue, green, red; the fourth is ignored. The match is exact, so
        // a blended or dithered colour does not count.
        if (p.pixels[i] == GetBValue(colour) && p.pixels[i + 1] == GetGValue(colour) &&
            p.pixels[i + 2] == GetRValue(colour)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(Standin, Controls) {
    DialogState state;
    // A 2 x 2 pixel map: red on the top row, green on the bottom, drawn by mpixToScreen.
    for (int i = 0; i < 4; ++i) {
        // i / 2 is the row: pixels 0 and 1 are red, 2 and 3 green.
        const COLORREF c = kMapColours[i / 2];
        state.pixels[4 * i] = GetBValue(c);
        state.pixels[4 * i + 1] = GetGValue(c);
        state.pixels[4 * i + 2] = GetRValue(c);
    }
    state.pixMap = MtNewHandle(sizeof(HostPixMap));
    auto* map = hostBlock<HostPixMap>(state.pixMap);
    map->bounds = {0, 0, 2, 2};
    // Two pixels of four bytes make a row of 8.
    map->rowBytes = 8;
    // The map refers to the bytes in state and holds no copy of them.
    map->pixels = state.pixels;

    const std::string chosen = gWork + "\\chosen.vxs";
    const std::string capture = gWork + "\\controls.bmp";
    // The steps depend on their order. The text is set before the selection is made in it, and the
    // counters in the labels grow with each step, as in "moved 1" and then "moved 2".
    std::string text = R"(dialog "Controls"
set-text 10 "hello"
expect-text 10 "hello"
expect-text 20 "changes 1"
click 32
expect-text 24 "sel 2 4"
slider 11 200
expect-text 21 "moved 1 pos 200"
slider 11 999
expect-text 21 "moved 2 pos 255"
expect-checked 27 1
click 27
expect-checked 27 0
expect-visible 26 1
click 33
ticks 3
expect-text 25 "ticks 3"
click 30
message "Hello from the test" "Test caption"
expect-text 22 "box answered"
click 31
)";
    text += "file-dialog \"" + chosen + "\"\nexpect-text 23 \"" + chosen + "\"\n";
    text += "capture \"" + capture + "\"\nclick IDOK\nexpect-result 1\n";
    // A single backslash in a quoted string of the script would be taken as an escape, so each one
    // in the paths is doubled. Stepping by 2 passes the pair; a step of 1 would find the second
    // one again and never end.
    for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2)
        text.insert(at, "\\");
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript(text, &script, &error)) << "script parses: " << error;

    const std::vector<WORD> dialogTemplate = makeTemplate();
    // Has to come before the dialog, because DialogBoxIndirectParamA does not return until the
    // script has closed it.
    ScriptRun* run = startScript(script, stdout);
    const INT_PTR result = DialogBoxIndirectParamA(
        GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
        nullptr, controlsProc, reinterpret_cast<LPARAM>(&state));
    // Hands the dialog's result to the script for its "expect-result" step, so it has to precede
    // finishScript.
    reportSetupResult(run, static_cast<int>(result));
    EXPECT_TRUE(finishScript(run)) << "every step of the script passed";
    EXPECT_EQ(HostGetDialogData(nullptr), nullptr) << "no dialog data without a dialog";
    // A lower bound, since the number of repaints depends on the window system.
    EXPECT_GT(state.draws, 0) << "the slider called its draw procedure";

    Picture picture;
    const bool captured = readBmp(capture, &picture, &error);
    EXPECT_TRUE(captured) << "capture written: " << error;
    if (captured) {
        // The template's 220 x 120 are dialog units, whose size in pixels depends on the font, so
        // the exact size is not tested.
        EXPECT_TRUE(picture.width > 300 && picture.height > 150) << "capture has the dialog's size";
        EXPECT_TRUE(holdsColour(picture, HostGetColor(1))) << "capture shows the slider's track";
        EXPECT_TRUE(holdsColour(picture, kMapColours[0]) && holdsColour(picture, kMapColours[1]))
            << "capture shows the pixel map";
    }
    // Released after the dialog is gone, as its WM_PAINT draws from this handle.
    MtDisposeHandle(state.pixMap);
}

TEST(Standin, Handles) {
    HostHandle h = MtNewHandle(100);
    // Fatal, because the loop below reads through both pointers.
    ASSERT_TRUE(h != nullptr && *h != nullptr) << "a new handle";
    bool zero = true;
    for (int i = 0; i < 100; ++i) zero = zero && static_cast<uint8_t*>(*h)[i] == 0;
    EXPECT_TRUE(zero) << "a new block is zero-filled";
    MtHLock(h);
    MtHUnlock(h);
    MtDisposeHandle(h);
    // Disposing of null just has to return; there is no result to check.
    MtDisposeHandle(nullptr);
    EXPECT_EQ(MtNewHandle(-1), nullptr) << "a negative size is refused";
    EXPECT_EQ(MtNewHandle(0x7FFFFFFF), nullptr) << "an impossible size is refused";
}

TEST(Standin, ScriptParsing) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"dialog\ndialog \"x\"\n# a comment\n\nclick IDOK\n", true},
        {"click\n", false},
        {"click IDOK 2\n", false},
        {"jump 3\n", false},
        {"set-text IDC_FORMULA0 \"open\n", false},
        {"message \"only text\"\n", false},
        {"message\nmessage \"text\" \"caption\"\n", true},
        {"expect-selection IDC_FORMULA0 0 3\nexpect-focus IDC_FORMULA0+3\n"
         "expect-absent IDC_SLIDER0\nfocus IDC_BUILD_TITLE\n",
         true},
        {"expect-selection IDC_FORMULA0 0\n", false},
        {"expect-selection IDC_FORMULA0 0 3 4\n", false},
        {"answer yes\nanswer no \"Replace it?\"\n", true},
        {"answer\n", false},
        {"capture-control IDC_PREVIEW \"p.bmp\"\ncapture \"d.png\"\n", true},
        {"capture-control IDC_PREVIEW\n", false},
        // Controls: names, offsets within a run, numbers of controls without a name.
        {"click IDCANCEL\nclick IDC_SLIDER_PLACEHOLDER0+7\nclick 10\nclick 0\n", true},
        {"click IDC_FORMULA0+4\n", false},  // a run of four
        {"click IDC_PREVIEW+1\n", false},   // no run
        {"click IDC_PREVIEW+\n", false},
        {"click IDC_PREVIEW+x\n", false},
        {"click IDC_NOTHING\n", false},
        {"click 1\n", false},  // named controls go by their names
        {"expect-text 203 \"r\"\n", false},
        {"click -3\n", false},
        {"click 1e2\n", false},
    };
    // A fresh Script and error text for each case, so nothing carries over. EXPECT lets the
    // remaining cases run after a failure.
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_EQ(parseScript(c.text, &script, &error), c.ok) << "parse: " << c.text;
    }
}

// Names stand for the ids of resource.h, and reports write ids by name.
TEST(Standin, ControlNames) {
    Script script;
    std::string error;
    ASSERT_TRUE(
        parseScript("click IDOK\nset-text IDC_FORMULA0+2 \"r\"\nslider IDC_SLIDER0+7 1\n"
                    "expect-absent IDC_BUILD_SLIDER_NAME0\nfocus 27\n",
                    &script, &error))
        << error;
    // In the order of the script's lines, one control per step. The offsets count on from the
    // first id of a run.
    const int expected[] = {IDOK, IDC_FORMULA0 + 2, IDC_SLIDER0 + 7, IDC_BUILD_SLIDER_NAME0, 27};
    ASSERT_EQ(script.steps.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.steps[i].control, expected[i]) << script.steps[i].args[0];
    }
    EXPECT_EQ(controlName(IDC_FORMULA0 + 2), "IDC_FORMULA0+2");
    EXPECT_EQ(controlName(IDC_SCRUBBER), "IDC_SCRUBBER");
    EXPECT_EQ(controlName(IDCANCEL), "IDCANCEL");
    EXPECT_EQ(controlName(27), "27");
    EXPECT_FALSE(parseScript("dialog\n\nexpect-focus 203\n", &script, &error));
    EXPECT_EQ(error, "line 3: control 203 is written IDC_FORMULA0+2");
}

// The frame callback serves the clip's frames, clamped to the clip, and refuses a map of
// another size.
TEST(Standin, FrameCallback) {
    Clip clip;
    std::string error;
    // A clip of 6 x 4 pixels and 3 frames, so the valid frame numbers are 0 to 2.
    ASSERT_TRUE(openClip("pattern", 6, 4, 3, &clip, &error)) << "pattern clip";
    std::vector<uint8_t> pixels(6 * 4 * 4), expected(6 * 4 * 4);
    HostPixMap map{};
    map.bounds = {0, 0, 6, 4};
    map.rowBytes = 24;
    map.pixels = pixels.data();
    // The callback takes its data as a 32-bit integer, which can hold a pointer in a 32-bit
    // program.
    const auto data = static_cast<int32_t>(reinterpret_cast<intptr_t>(&clip));
    struct Case {
        int frame;
        int served;
    };
    // Frame 7 lies past the end and gets frame 2; frame -1 lies before the start and gets frame 0.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{7, 2}, Case{-1, 0}}) {
        EXPECT_EQ(clipFrameCallback(c.frame, nullptr, &map, data), 0) << "frame served";
        drawPattern(6, 4, c.served, expected.data(), 24);
        EXPECT_TRUE(pixels == expected)
            << "frame " << c.frame << " is frame " << c.served << " of the clip";
    }
    // One column more than the clip has; the pixels and row length stay as they were.
    map.bounds.right = 7;
    EXPECT_EQ(clipFrameCallback(0, nullptr, &map, data), 1) << "a map of another size is refused";
    EXPECT_EQ(clipFrameCallback(0, nullptr, nullptr, data), 1) << "no map";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::printf("usage: standin_controls_test WORK_FOLDER\n");
        return 2;
    }
    CreateDirectoryA(argv[1], nullptr);
    gWork = windowsPath(argv[1]);
    // Fatal here, since the test dialog is built from the "gedit" and "Slider" classes.
    if (!StandinStartHost(nullptr)) {
        std::printf("cannot register the window classes\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
