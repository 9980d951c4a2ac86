// The shared dialog cases on the Win32 port under Wine: the module's templates opened modeless,
// with the module's dialog procedures over the Win32 port and the stand-in MONTINFO's "Slider"
// and "gedit" controls. Each act arrives as a user's does (EM_REPLACESEL into the focused field,
// BM_CLICK, the slider's own move, WM_TIMER, the focus moving on), and then the dialog's messages
// run until none is left, as in its modal loop. What the port would ask outside the window is
// answered here: message boxes, the file dialogs, the beep, the build dialog that Build opens,
// and the end of the modal run, whose result is kept before the real EndDialog.
// Usage: dialog_cases_tests MODULE WORK_FOLDER
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "hosts/standin/montinfo_standin.h"
#include "platform/win32/dialog_port_win32.h"
#include "platform/win32/dialog_procs.h"
#include "platform/win32/module_handles.h"
#include "tests/ui/dialog_driver.h"

namespace {

constexpr char kModuleFile[] = "tinctor.mtx";
constexpr char kDriverProperty[] = "DialogCasesDriver";
constexpr UINT_PTR kDialogTimer = 1;   // the editor's one timer
constexpr int kMessageLimit = 100000;  // a dialog that keeps posting to itself fails, not hangs

std::string gModuleFolder;  // where the running module lies, without a separator at the end

class Win32Driver;

// The Win32 port, with the calls that reach outside the dialog window answered by the driver.
class AnsweringPort final : public Win32DialogPort {
  public:
    AnsweringPort(HWND dialog, Win32Driver& driver) : Win32DialogPort(dialog), driver_(driver) {}
    void beep() override;
    void messageBox(const char* text, const char* caption) override;
    bool fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                    int capacity) override;
    int runDialog(int templateId, const DialogBinding& binding) override;
    void endDialog(int result) override;

  private:
    Win32Driver& driver_;
};

class Win32Driver final : public DialogDriver {
  public:
    ~Win32Driver() override;
    void open(int templateId) override;
    void type(int id, const std::string& text) override { replaceText(id, 0, -1, text); }
    void paste(int id, size_t keep, const std::string& text) override {
        replaceText(id, static_cast<int>(keep), -1, text);
    }
    void click(int id) override;
    void moveSlider(int id, int position) override;
    void leaveField(int id) override;
    void tick() override;
    void settle() override;
    std::string text(int id) override;
    bool shown(int id) override { return IsWindowVisible(item(id)) != 0; }
    bool exists(int id) override { return item(id) != nullptr; }
    bool checked(int id) override { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
    int sliderPosition(int id) override {
        return static_cast<int>(SendDlgItemMessageA(dialog_, id, SLM_GETPOS, 0, 0));
    }
    int sliderMaximum(int id) override;
    std::pair<int, int> selection(int id) override;
    int focused() override;
    std::string caption() override;
    // The port shows no words: showCompileError does nothing on Windows.
    bool errorWordsShown(int) override { return false; }
    std::vector<uint8_t> previewPixels() override;
    int result() override { return ended; }
    bool unsavedEdits() override;
    const char* lacks(PortFeature feature) override;

    int ended = 0;  // what the dialog ended with; 0 while it runs

  private:
    HWND item(int id) const { return dialog_ != nullptr ? GetDlgItem(dialog_, id) : nullptr; }
    HWND control(int id);
    void focusOn(HWND field);
    void replaceText(int id, int start, int end, const std::string& text);

    int templateId_ = 0;
    HWND dialog_ = nullptr;
    HostHandle binding_ = nullptr;
};

Win32Driver* gOpening = nullptr;  // the driver whose dialog is being created

// The driver of a dialog, kept with the window from its first message on.
Win32Driver* driverOf(HWND dialog) {
    auto* driver = static_cast<Win32Driver*>(GetPropA(dialog, kDriverProperty));
    if (driver == nullptr && gOpening != nullptr && SetPropA(dialog, kDriverProperty, gOpening)) {
        driver = gOpening;
    }
    return driver;
}

// A dialog procedure of the module's, over the port that answers for the driver.
template <INT_PTR (*handle)(DialogPort&, HWND, UINT, WPARAM, LPARAM)>
INT_PTR CALLBACK answeredProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Driver* driver = driverOf(dialog);
    if (driver == nullptr) return 0;
    AnsweringPort port(dialog, *driver);
    const INT_PTR result = handle(port, dialog, message, wParam, lParam);
    if (message == WM_DESTROY) RemovePropA(dialog, kDriverProperty);
    return result;
}

// The pixels (BGRX, rows from the top) that the window shows in `area` of its client area;
// none when they cannot be read.
std::vector<uint8_t> captureClientArea(HWND window, const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint8_t> pixels;
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        const BOOL copied = BitBlt(memory, 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
        GdiFlush();
        SelectObject(memory, old);
        const auto* first = static_cast<const uint8_t*>(bits);
        if (copied) pixels.assign(first, first + static_cast<size_t>(width) * height * 4);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

void AnsweringPort::beep() {
    ++driver_.beeps;
}

void AnsweringPort::messageBox(const char* text, const char* caption) {
    driver_.messages.push_back(std::string(text) + " | " + caption);
}

bool AnsweringPort::fileDialog(FileDialogKind kind, const FileDialogRequest&, char* path,
                               int capacity) {
    const std::string answer = driver_.answerFile(kind);
    if (answer.empty() || answer.size() >= static_cast<size_t>(capacity)) return false;
    answer.copy(path, answer.size());
    path[answer.size()] = 0;
    return true;
}

int AnsweringPort::runDialog(int, const DialogBinding& binding) {
    return driver_.buildDialog ? driver_.buildDialog(binding) : 2;
}

void AnsweringPort::endDialog(int result) {
    driver_.ended = result;
    Win32DialogPort::endDialog(result);
}

Win32Driver::~Win32Driver() {
    if (dialog_ != nullptr && IsWindow(dialog_)) DestroyWindow(dialog_);
    dialog_ = nullptr;
    settle();
    if (binding_ != nullptr) {
        MtHUnlock(binding_);
        MtDisposeHandle(binding_);
    }
}

// As the module's settings and build dialogs are run: the error icon loaded, the binding in a
// locked handle of its own, the dialog owned by the host's last active popup.
void Win32Driver::open(int templateId) {
    templateId_ = templateId;
    errorIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(IDI_ERROR_MARK));
    DialogBinding binding = instance.binding;
    binding.sliderOnly = templateId == IDD_SLIDERS ? 1 : 0;
    binding_ = MtNewHandle(sizeof(DialogBinding));
    ASSERT_NE(binding_, nullptr);
    MtHLock(binding_);
    *hostBlock<DialogBinding>(binding_) = binding;
    const DLGPROC procedure = templateId == IDD_BUILD ? answeredProcedure<buildMessage>
                                                      : answeredProcedure<editorMessage>;
    gOpening = this;
    dialog_ = CreateDialogParamA(moduleInstance, MAKEINTRESOURCEA(templateId),
                                 GetLastActivePopup(HostGetMainWindow()), procedure,
                                 reinterpret_cast<LPARAM>(binding_));
    gOpening = nullptr;
    ASSERT_NE(dialog_, nullptr) << "dialog " << templateId << " opens";
    // The cases tick by hand: on a slow machine the dialog's own timer would tick between acts.
    KillTimer(dialog_, kDialogTimer);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    settle();
}

HWND Win32Driver::control(int id) {
    HWND w = item(id);
    if (w == nullptr) ADD_FAILURE() << "no control " << id;
    return w;
}

// As a click into the field gives it the focus; the messages of the change run first.
void Win32Driver::focusOn(HWND field) {
    if (GetFocus() == field) return;
    SetFocus(field);
    settle();
}

// Typing over a selection: the field cuts the text to its limit and tells the dialog, as the
// keyboard or a paste makes it do.
void Win32Driver::replaceText(int id, int start, int end, const std::string& text) {
    HWND field = control(id);
    if (field == nullptr) return;
    focusOn(field);
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    settle();
}

void Win32Driver::click(int id) {
    if (HWND button = control(id)) SendMessageA(button, BM_CLICK, 0, 0);
    settle();
}

void Win32Driver::moveSlider(int id, int position) {
    if (HWND slider = control(id)) {
        SendMessageA(slider, SLM_STANDIN_MOVE, static_cast<WPARAM>(position), 0);
    }
    settle();
}

// The focus moves on from the field to the next control, as Tab moves it.
void Win32Driver::leaveField(int id) {
    HWND field = control(id);
    if (field == nullptr) return;
    focusOn(field);
    SendMessageA(dialog_, WM_NEXTDLGCTL, 0, FALSE);
    settle();
}

void Win32Driver::tick() {
    if (dialog_ != nullptr) SendMessageA(dialog_, WM_TIMER, kDialogTimer, 0);
    settle();
}

// What the modal loop does until the queue is empty: posted commands, focus changes, paints.
void Win32Driver::settle() {
    MSG msg;
    for (int i = 0; i < kMessageLimit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (dialog_ != nullptr && IsDialogMessageA(dialog_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string Win32Driver::text(int id) {
    HWND w = item(id);
    if (w == nullptr) return {};
    std::vector<char> buffer(static_cast<size_t>(GetWindowTextLengthA(w)) + 1, 0);
    GetWindowTextA(w, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// The "Slider" class tells its position, not its range: the maximum is where it holds a position
// beyond every range, and then the position is put back. Neither move is told to the dialog.
int Win32Driver::sliderMaximum(int id) {
    HWND slider = item(id);
    if (slider == nullptr) return -1;
    const LRESULT was = SendMessageA(slider, SLM_GETPOS, 0, 0);
    SendMessageA(slider, SLM_SETPOS, 0xFFFF, kSliderSetPosFlag);
    const LRESULT maximum = SendMessageA(slider, SLM_GETPOS, 0, 0);
    SendMessageA(slider, SLM_SETPOS, static_cast<WPARAM>(was), kSliderSetPosFlag);
    return static_cast<int>(maximum);
}

std::pair<int, int> Win32Driver::selection(int id) {
    DWORD start = 0;
    DWORD end = 0;
    SendDlgItemMessageA(dialog_, id, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

int Win32Driver::focused() {
    HWND f = GetFocus();
    return f != nullptr && IsChild(dialog_, f) ? GetDlgCtrlID(f) : 0;
}

std::string Win32Driver::caption() {
    char buffer[512] = {};
    GetWindowTextA(dialog_, buffer, sizeof buffer);
    return buffer;
}

// What the dialog shows in the preview's place, read back from its window: each pixel of the
// frame at the top left of the screen pixels it is stretched over.
std::vector<uint8_t> Win32Driver::previewPixels() {
    settle();
    const HostPixMap* map = hostBlock<HostPixMap>(instance.host.record()->destination);
    RECT place{};
    HostGetItemRect(dialog_, IDC_PREVIEW, &place);
    const std::vector<uint8_t> screen = captureClientArea(dialog_, place);
    const int width = map->bounds.right - map->bounds.left;
    const int height = map->bounds.bottom - map->bounds.top;
    const int placeWidth = place.right - place.left;
    const int placeHeight = place.bottom - place.top;
    if (screen.empty() || width <= 0 || height <= 0) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row =
            &screen[static_cast<size_t>(y * placeHeight / height) * placeWidth * 4];
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = row + static_cast<size_t>(x * placeWidth / width) * 4;
            uint8_t* to = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            std::copy(from, from + 3, to);
            to[3] = 255;  // the screen keeps none
        }
    }
    return pixels;
}

bool Win32Driver::unsavedEdits() {
    if (templateId_ == IDD_BUILD) return false;
    const EditorSession* session = editorSessionOf(dialog_);
    if (session == nullptr) return false;
    Win32DialogPort port(dialog_);
    return hasUnsavedEdits(port, *session);
}

const char* Win32Driver::lacks(PortFeature feature) {
    switch (feature) {
        case PortFeature::ErrorWords:
            return "the Windows dialog has no room for an error in words: its error button "
                   "selects the span";
        case PortFeature::ClipRateAnimation:
            return "the Windows dialog animates in nine steps of its 250 ms timer";
    }
    return nullptr;
}

// Deletes every file in the module's folder but the module.
void clearModuleFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((gModuleFolder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            lstrcmpiA(found.cFileName, kModuleFile) != 0) {
            DeleteFileA((gModuleFolder + "\\" + found.cFileName).c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

std::unique_ptr<DialogDriver> makeDriver() {
    return std::make_unique<Win32Driver>();
}

std::string enterModuleFolder(const std::string&) {
    clearModuleFolder();
    return gModuleFolder;
}

void leaveModuleFolder(const std::string&) {
    clearModuleFolder();
}

// A copy of the module in the work folder is loaded for its templates, strings and icon, and its
// folder is the one that Build and the module-name checks look in. The procedures and the port
// are this program's own build of the module's code.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::printf("usage: dialog_cases_tests MODULE WORK_FOLDER\n");
        return 2;
    }
    CreateDirectoryA(argv[2], nullptr);
    const std::string running = std::string(argv[2]) + "\\" + kModuleFile;
    if (!CopyFileA(argv[1], running.c_str(), FALSE)) {
        std::printf("cannot copy %s to %s (error %lu)\n", argv[1], running.c_str(), GetLastError());
        return 1;
    }
    HMODULE module = LoadLibraryA(running.c_str());
    if (module == nullptr) {
        std::printf("cannot load %s (error %lu)\n", running.c_str(), GetLastError());
        return 1;
    }
    moduleInstance = module;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    gModuleFolder = std::string(path, length);
    gModuleFolder.erase(gModuleFolder.find_last_of("\\/"));
    HWND mainWindow = CreateWindowA("STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!StandinStartHost(mainWindow)) {
        std::printf("the stand-in host cannot start\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
