// The script runner: parsing, the steps, and how the script thread keeps in step with the
// host's thread. Actions that may open a modal window are posted; a message posted after them
// to a window of the host's thread is answered once the host has handled them, or once it waits
// in the modal loop they opened. Every wait has a limit, so that a broken script cannot hang.
#include "hosts/standin/script.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "hosts/standin/control_names.h"
#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/window_probe.h"

namespace {

// Waits count their sleeps: 10000 / 20 gives 500 looks at a window before giving up. Time spent in
// the looks themselves is not counted, so a wait can last somewhat longer.
constexpr DWORD kWaitLimitMs = 10000;  // for a window to appear, a tick, the host to answer
constexpr DWORD kPollMs = 20;
constexpr DWORD kSettleMs = 2000;  // for a state that follows from the last step to show
// Messages of the sync window, from the WM_APP range that the system leaves to applications.
// syncProc answers both.
constexpr UINT kSyncMessage = WM_APP + 0x51;
constexpr UINT kFocusMessage = WM_APP + 0x52;  // wParam: the window to focus

// What a step hands back to runSteps. A default one means "passed, nothing to add". The detail
// goes into the log after the step's name, and on failure it is the reason.
struct StepResult {
    bool ok = true;
    std::string detail;
};
// The pieces of a report, joined. Also keeps clear of a false alarm of GCC 12 (-Wrestrict)
// on a literal added to a temporary string.
template <typename... Pieces>
std::string join(const Pieces&... pieces) {
    // Each piece must convert to std::string_view, so numbers go through std::to_string first, and
    // a null char pointer is not allowed.
    std::string out;
    (out.append(std::string_view(pieces)), ...);
    return out;
}

StepResult fail(std::string detail) {
    return {false, std::move(detail)};
}

}  // namespace

// State of one run, shared by two threads. The host's thread fills it in before the script thread
// exists and frees it after that thread has ended, so the plain members need no lock. What the
// host's thread changes in between is atomic or an event.
struct ScriptRun {
    Script script;
    std::FILE* log = nullptr;
    DWORD uiThread = 0;
    HWND syncWindow = nullptr;
    HANDLE synced = nullptr;           // set by the sync window
    std::atomic<long> ticksAtSync{0};  // ticks taken on the host's thread before the last sync
    // Manual-reset: once set it stays set, so stepExpectResult, the closing check in runSteps and
    // closeEverything can all wait on it in turn.
    HANDLE setupReturned = nullptr;
    std::atomic<int> setupResult{0};
    // Set by stepDialog alone. It does not move back to the parent when a nested dialog closes:
    // the script then needs another "dialog" step before it can act on controls.
    HWND target = nullptr;
    // Cleared by the script thread on a failure; finishScript reads it once that thread has ended.
    bool passed = true;
    HANDLE thread = nullptr;
};

namespace {

// Counts for the whole process and is not set back between runs; stepTicks measures from the count
// saved at the last sync.
std::atomic<long> gTicks{0};
HHOOK gTickHook = nullptr;

// Runs on the host's thread whenever a message loop there, modal ones included, fetches a message.
// A peek that leaves the message in the queue is skipped, or one tick could count twice. Timers of
// all windows on the thread count. The count rises before the message is dispatched, so a counted
// tick may not have been handled yet.
LRESULT CALLBACK countTicks(int code, WPARAM removal, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && removal == PM_REMOVE && msg->message == WM_TIMER) ++gTicks;
    return CallNextHookEx(gTickHook, code, removal, lParam);
}

// Runs on the host's thread, which created the window. That makes its answer a proof that this
// thread has got as far as the message.
LRESULT CALLBACK syncProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSyncMessage) {
        auto* run = reinterpret_cast<ScriptRun*>(lParam);
        // Saved before the event is set: the script thread may go on as soon as SetEvent is
        // called, and stepTicks reads this count.
        run->ticksAtSync = gTicks.load();
        SetEvent(run->synced);
        return 0;
    }
    if (message == kFocusMessage) {
        SetFocus(reinterpret_cast<HWND>(wParam));  // on the host's thread, which owns the window
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Has to run on the host's thread: posted messages are handled by the thread that made the window,
// and sync depends on that. The class is registered once, as a second registration under the same
// name would fail. HWND_MESSAGE makes a message-only window, which is not shown and does not turn
// up among the top-level windows.
HWND makeSyncWindow() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = syncProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "StandinScriptSync";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowA("StandinScriptSync", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Waits until the host's thread has handled everything posted to it before, and then what it
// posted to itself meanwhile (a dialog that leaves work to a message of its own, as the build
// dialog does when the focus leaves the name field). Without the second round, a message that a
// later step sends would be handled first, which no user's input can do.
bool sync(ScriptRun& run) {
    for (int round = 0; round < 2; ++round) {
        // Reset before posting. Still set from the round before, the event would end the wait at
        // once; reset after posting, it could wipe out an answer that had already come.
        ResetEvent(run.synced);
        if (!PostMessageA(run.syncWindow, kSyncMessage, 0, reinterpret_cast<LPARAM>(&run))) {
            return false;
        }
        if (WaitForSingleObject(run.synced, kWaitLimitMs) != WAIT_OBJECT_0) return false;
    }
    return true;
}

// Calls `found` on the script thread until it returns a window, or returns null at the limit. The
// callers' functions may also note what they saw in captured variables, as in stepFileDialog.
template <typename Found>
HWND waitForWindow(Found found) {
    for (DWORD waited = 0; waited < kWaitLimitMs; waited += kPollMs) {
        if (HWND w = found()) return w;
        Sleep(kPollMs);
    }
    return nullptr;
}

// True once the handle is no longer a window, false if it still is one at the limit.
bool waitGone(HWND window) {
    for (DWORD waited = 0; waited < kWaitLimitMs; waited += kPollMs) {
        if (!IsWindow(window)) return true;
        Sleep(kPollMs);
    }
    return false;
}

// strtol stops at the first character it cannot use, so the text is a number only if `end` has
// reached the closing zero: "12" gives 12, "12x" is refused. Empty text needs its own test,
// because `end` is at the closing zero there too. On failure *value keeps what it had.
bool parseInt(const std::string& text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0) return false;
    *value = static_cast<int>(v);
    return true;
}

// Uses the escapes that splitLine reads, so a text copied from the log works as a quoted word in a
// script. A line break shows as \n, which keeps each step's report on one line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out.append(1, '\\').append(1, c);
        else
            out.push_back(c);
    }
    return out + "\"";
}

// The step's control in the target dialog, or a failure.
StepResult control(ScriptRun& run, const ScriptStep& s, HWND* out) {
    // The dialog may have closed since stepDialog chose it, so the handle is checked again for
    // each step.
    if (run.target == nullptr || !IsWindow(run.target)) return fail("no dialog to act on");
    *out = GetDlgItem(run.target, s.control);
    if (*out == nullptr) return fail("the dialog has no control " + s.args[0]);
    return {};
}

// Waits for a dialog that is not a message box and, if the script gives a title, has exactly that
// title. Steps on controls need this one first, since it chooses their target.
StepResult stepDialog(ScriptRun& run, const ScriptStep& s) {
    HWND found = waitForWindow([&]() -> HWND {
        HWND top = topDialog(run.uiThread);
        if (top == nullptr || isMessageBox(top)) return nullptr;
        if (!s.args.empty() && windowText(top) != s.args[0]) return nullptr;
        return top;
    });
    if (found == nullptr) {
        // Looks once more, to tell in the log what is in the way. For a message box that includes
        // its text, often the reason why the dialog did not come.
        HWND top = topDialog(run.uiThread);
        const std::string wanted = s.args.empty() ? "" : join(" ", quoted(s.args[0]));
        std::string onTop = top != nullptr ? quoted(windowText(top)) : "nothing";
        if (top != nullptr && isMessageBox(top)) {
            onTop = join("the message ", quoted(windowText(GetDlgItem(top, 0xFFFF))), " ", onTop);
        }
        return fail(join("no dialog", wanted, " came up; on top: ", onTop));
    }
    // The sync afterwards lets the dialog finish the messages already posted to it, so that the
    // next step finds it set up.
    run.target = found;
    if (!sync(run)) return fail("the host did not answer");
    return {true, join("dialog ", quoted(windowText(found)))};
}

StepResult stepSetText(ScriptRun& run, const ScriptStep& s) {
    HWND field = nullptr;
    if (StepResult r = control(run, s, &field); !r.ok) return r;
    DWORD_PTR ignored = 0;
    const auto text = reinterpret_cast<LPARAM>(s.args[1].c_str());
    if (isEditField(field)) {
        // Select all and replace, as typing over a selection does: the field reports EN_CHANGE.
        SendMessageTimeoutA(field, EM_SETSEL, 0, -1, SMTO_NORMAL, kWaitLimitMs, &ignored);
        SendMessageTimeoutA(field, EM_REPLACESEL, TRUE, text, SMTO_NORMAL, kWaitLimitMs, &ignored);
    } else {
        // Sent, not posted: the message carries a pointer to the text, and the system refuses to
        // post WM_SETTEXT. The time limit keeps a stuck host from holding up the script for good.
        SendMessageTimeoutA(field, WM_SETTEXT, 0, text, SMTO_NORMAL, kWaitLimitMs, &ignored);
    }
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

StepResult stepClick(ScriptRun& run, const ScriptStep& s) {
    HWND button = nullptr;
    if (StepResult r = control(run, s, &button); !r.ok) return r;
    PostMessageA(button, BM_CLICK, 0, 0);  // posted: the click may open a modal window
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

StepResult stepSlider(ScriptRun& run, const ScriptStep& s) {
    HWND slider = nullptr;
    if (StepResult r = control(run, s, &slider); !r.ok) return r;
    int value = 0;
    if (!parseInt(s.args[1], &value)) return fail("not a slider value: " + s.args[1]);
    // Posted like a click: the slider tells its parent of the change, and a modal window opened
    // there would keep a sent message from returning until it closed.
    PostMessageA(slider, SLM_STANDIN_MOVE, static_cast<WPARAM>(value), 0);
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

// Presses the box's OK (or its only other way out) and waits until it has gone.
StepResult answer(ScriptRun& run, HWND box) {
    if (HWND ok = GetDlgItem(box, IDOK)) {
        PostMessageA(ok, BM_CLICK, 0, 0);
    } else {
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    }
    // Gone first, then the sync. While the box is open its own modal loop could answer the sync,
    // before the host's code that follows the box has run.
    if (!waitGone(box)) return fail("the window did not close");
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

StepResult stepMessage(ScriptRun& run, const ScriptStep& s) {
    HWND box = waitForWindow([&]() -> HWND {
        HWND top = topDialog(run.uiThread);
        return top != nullptr && isMessageBox(top) ? top : nullptr;
    });
    if (box == nullptr) return fail("no message box came up");
    // Read while the box is still open; once answered, its texts are gone with it.
    const std::string text = windowText(GetDlgItem(box, 0xFFFF));
    const std::string caption = windowText(box);
    StepResult r = answer(run, box);
    const std::string seen = join("message ", quoted(text), " ", quoted(caption));
    if (!r.ok) return fail(join(seen, ": ", r.detail));
    // Compared after the box has been answered, so a wrong text does not leave it open. The step
    // table allows no arguments or two, so args[1] is there whenever args[0] is.
    if (!s.args.empty() && (text != s.args[0] || caption != s.args[1])) {
        return fail(join(seen, ", expected ", quoted(s.args[0]), " ", quoted(s.args[1])));
    }
    return {true, seen};
}

// Tells a file dialog by its file name field. The lambda sets `field` in the same look that finds
// the dialog, so the two belong together.
StepResult stepFileDialog(ScriptRun& run, const ScriptStep& s) {
    HWND field = nullptr;
    HWND dialog = waitForWindow([&]() -> HWND {
        HWND top = topDialog(run.uiThread);
        field = top != nullptr ? fileNameField(top) : nullptr;
        return field != nullptr ? top : nullptr;
    });
    if (dialog == nullptr) return fail("no file dialog came up");
    const std::string caption = windowText(dialog);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.args[0].c_str()),
                        SMTO_NORMAL, kWaitLimitMs, &ignored);
    if (HWND ok = GetDlgItem(dialog, IDOK)) PostMessageA(ok, BM_CLICK, 0, 0);
    // The dialog closes, or asks a question first (whether to replace a file) that a later
    // step answers.
    bool asked = false;
    // Two ends count: the dialog is gone, or a message box owned by it is on top. The owner test
    // keeps a box of some other window from passing as the dialog's question. When the dialog is
    // gone its old handle is returned just as a non-null sign of success, and `asked` tells the
    // two ends apart.
    const bool ended = waitForWindow([&]() -> HWND {
                           if (!IsWindow(dialog)) return dialog;
                           HWND top = topDialog(run.uiThread);
                           asked = top != nullptr && top != dialog && isMessageBox(top) &&
                                   GetWindow(top, GW_OWNER) == dialog;
                           return asked ? top : nullptr;
                       }) != nullptr;
    if (!ended) return fail(join("file dialog ", quoted(caption), ": the window did not close"));
    if (!sync(run)) return fail("the host did not answer");
    return {true, join("file dialog ", quoted(caption), asked ? ", which asks" : "")};
}

StepResult stepTicks(ScriptRun& run, const ScriptStep& s) {
    int count = 0;
    if (!parseInt(s.args[0], &count) || count < 0) return fail("not a tick count: " + s.args[0]);
    // Counted from the end of the step before, on the host's thread: a tick that came in
    // between the two steps counts, one handled before the step before ended does not.
    const long until = run.ticksAtSync + count;
    // With 7 ticks at the last sync and a count of 3, `until` is 10; if gTicks is already 8, two
    // more are awaited. The limit covers the whole count, not each tick: 30 ticks of a timer of
    // half a second would take 15 seconds and fail.
    for (DWORD waited = 0; gTicks < until; waited += kPollMs) {
        if (waited >= kWaitLimitMs) return fail("the timer did not tick");
        Sleep(kPollMs);
    }
    // The last tick was taken from the queue; the sync answers once it has been handled.
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

// Compares a yes/no state with the script's "0" or "1". Other words are refused, so that "true" is
// not quietly taken for 0.
StepResult expectFlag(const std::string& what, bool actual, const std::string& expected) {
    if (expected != "0" && expected != "1") return fail("expected 0 or 1, not " + expected);
    if (actual != (expected == "1")) {
        return fail(join(what, " is ", actual ? "1" : "0", ", expected ", expected));
    }
    return {};
}

StepResult stepExpectText(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    const std::string text = windowText(c);
    if (text != s.args[1]) {
        return fail(
            join("text of ", s.args[0], " is ", quoted(text), ", expected ", quoted(s.args[1])));
    }
    return {};
}

StepResult stepExpectVisible(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    // Reads the control's own style bit. IsWindowVisible would also ask whether the parents are
    // visible, and give 0 for a shown control in a hidden dialog.
    const bool visible = (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0;
    return expectFlag("visibility of " + s.args[0], visible, s.args[1]);
}

StepResult stepExpectChecked(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    DWORD_PTR state = 0;
    SendMessageTimeoutA(c, BM_GETCHECK, 0, 0, SMTO_NORMAL, kWaitLimitMs, &state);
    // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
    return expectFlag("check state of " + s.args[0], state == BST_CHECKED, s.args[1]);
}

StepResult stepCapture(ScriptRun& run, const ScriptStep& s) {
    if (run.target == nullptr || !IsWindow(run.target)) return fail("no dialog to capture");
    // Repaints the dialog, its frame and its children at once, so that the picture shows their
    // present state and not older pixels.
    RedrawWindow(run.target, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (!sync(run)) return fail("the host did not answer");
    if (!captureWindow(run.target, s.args[0])) return fail("cannot capture into " + s.args[0]);
    return {};
}

// SetFocus works on windows of the calling thread, so the script thread cannot call it for the
// dialog and asks the sync window to. The sync message goes to the same window after it, and is
// therefore answered after the focus call.
StepResult stepFocus(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    PostMessageA(run.syncWindow, kFocusMessage, reinterpret_cast<WPARAM>(c), 0);
    if (!sync(run)) return fail("the host did not answer");
    return {};
}

StepResult stepExpectFocus(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    // Activation after a closed box reaches the dialog a little later: look for a short while.
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof info;
    for (DWORD waited = 0; waited < kSettleMs; waited += kPollMs) {
        if (!GetGUIThreadInfo(run.uiThread, &info)) return fail("cannot tell where the focus is");
        if (info.hwndFocus == c) return {};
        Sleep(kPollMs);
    }
    // Reached after 100 looks, about 2 seconds. `info` still holds the last look; with no window
    // in focus the id is 0.
    const int id = info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0;
    return fail(join("the focus is on ", controlName(id), ", expected ", s.args[0]));
}

StepResult stepExpectSelection(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    int start = 0;
    int end = 0;
    if (!parseInt(s.args[1], &start) || !parseInt(s.args[2], &end)) {
        return fail("not a selection: " + s.args[1] + " " + s.args[2]);
    }
    DWORD_PTR both = 0;
    SendMessageTimeoutA(c, EM_GETSEL, 0, 0, SMTO_NORMAL, kWaitLimitMs, &both);
    // EM_GETSEL packs both ends into one value: 0x00050002 is a selection from 2 to 5, where the
    // end is the position after the last selected character.
    const int seenStart = LOWORD(both);
    const int seenEnd = HIWORD(both);
    if (seenStart != start || seenEnd != end) {
        return fail(join("selection of ", s.args[0], " is ", std::to_string(seenStart), " to ",
                         std::to_string(seenEnd), ", expected ", s.args[1], " to ", s.args[2]));
    }
    return {};
}

// Does not go through control(), which treats a missing control as a failure; here that is the
// wanted outcome.
StepResult stepExpectAbsent(ScriptRun& run, const ScriptStep& s) {
    if (run.target == nullptr || !IsWindow(run.target)) return fail("no dialog to look at");
    if (GetDlgItem(run.target, s.control) != nullptr) {
        return fail("the dialog has a control " + s.args[0]);
    }
    return {};
}

// Presses Yes or No of a question box and waits until it has gone.
StepResult stepAnswer(ScriptRun& run, const ScriptStep& s) {
    const std::string& choice = s.args[0];
    if (choice != "yes" && choice != "no") return fail("answer yes or no, not " + choice);
    HWND box = waitForWindow([&]() -> HWND {
        HWND top = topDialog(run.uiThread);
        return top != nullptr && isMessageBox(top) && GetDlgItem(top, IDYES) != nullptr ? top
                                                                                        : nullptr;
    });
    if (box == nullptr) return fail("no question box came up");
    // Read before the click closes the box, and compared after it, so that an unexpected question
    // is still answered and does not stay open.
    const std::string text = windowText(GetDlgItem(box, 0xFFFF));
    PostMessageA(GetDlgItem(box, choice == "yes" ? IDYES : IDNO), BM_CLICK, 0, 0);
    if (!waitGone(box)) return fail("the box did not close");
    if (!sync(run)) return fail("the host did not answer");
    if (s.args.size() > 1 && text != s.args[1]) {
        return fail(join("question ", quoted(text), ", expected ", quoted(s.args[1])));
    }
    return {true, join("answered ", choice, " to ", quoted(text))};
}

// Forces no repaint, unlike stepCapture; it just lets posted work finish before the picture is
// taken.
StepResult stepCaptureControl(ScriptRun& run, const ScriptStep& s) {
    HWND c = nullptr;
    if (StepResult r = control(run, s, &c); !r.ok) return r;
    if (!sync(run)) return fail("the host did not answer");
    if (!captureControl(run.target, c, s.args[1])) return fail("cannot capture into " + s.args[1]);
    return {};
}

StepResult stepExpectResult(ScriptRun& run, const ScriptStep& s) {
    int expected = 0;
    if (!parseInt(s.args[0], &expected)) return fail("not a result: " + s.args[0]);
    // The wait also makes the result valid: reportSetupResult stores it before it sets the event.
    // The event stays set, so a script may use this step more than once.
    if (WaitForSingleObject(run.setupReturned, kWaitLimitMs) != WAIT_OBJECT_0) {
        return fail("the setup call did not return");
    }
    const int result = run.setupResult;
    if (result != expected) {
        return fail(join("setup returned ", std::to_string(result), ", expected ", s.args[0]));
    }
    return {true, join("setup returned ", std::to_string(result))};
}

// One row of the step table. parseScript checks argCounts and onControl before anything runs, so
// the step functions use their required arguments without looking at the size of args. A new row
// must allow only the counts its function can handle.
struct Command {
    const char* name;
    unsigned argCounts;  // bit n set: n arguments are allowed
    bool onControl;      // the first argument is a control
    StepResult (*run)(ScriptRun&, const ScriptStep&);
};

// Bits for argCounts. kNone | kTwo is 1 + 4 = 5; a single argument has the bit 2, and 5 & 2 is 0,
// so it is refused.
constexpr unsigned kNone = 1u << 0, kOne = 1u << 1, kTwo = 1u << 2, kThree = 1u << 3;

// clang-format off
constexpr Command kCommands[] = {
    {"dialog",           kNone | kOne, false, stepDialog},
    {"set-text",         kTwo,         true,  stepSetText},
    {"click",            kOne,         true,  stepClick},
    {"slider",           kTwo,         true,  stepSlider},
    {"message",          kNone | kTwo, false, stepMessage},
    {"file-dialog",      kOne,         false, stepFileDialog},
    {"ticks",            kOne,         false, stepTicks},
    {"expect-text",      kTwo,         true,  stepExpectText},
    {"expect-visible",   kTwo,         true,  stepExpectVisible},
    {"expect-checked",   kTwo,         true,  stepExpectChecked},
    {"capture",          kOne,         false, stepCapture},
    {"capture-control",  kTwo,         true,  stepCaptureControl},
    {"focus",            kOne,         true,  stepFocus},
    {"expect-focus",     kOne,         true,  stepExpectFocus},
    {"expect-selection", kThree,       true,  stepExpectSelection},
    {"expect-absent",    kOne,         true,  stepExpectAbsent},
    {"answer",           kOne | kTwo,  false, stepAnswer},
    {"expect-result",    kOne,         false, stepExpectResult},
};
// clang-format on

const Command* findCommand(const std::string& name) {
    // Null for an unknown name. runSteps uses the result unchecked, which relies on parseScript
    // having let through known names alone.
    for (const Command& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// Splits a line into words; a word in double quotes may hold spaces and escapes.
bool splitLine(const std::string& line, std::vector<std::string>* words) {
    // Returns false just for a quote left open; the words before it have been added by then. An
    // empty line gives no words.
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) return true;
        std::string word;
        if (line[i] != '"') {
            // Outside quotes a backslash is an ordinary character, so C:\new stays as it is. A
            // quote counts as opening only at the start of a word: ab"c d" gives the two words
            // ab"c and d".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                word += line[i++];
            }
            words->push_back(word);
            continue;
        }
        // Starts after the opening quote. The closing quote ends the word even with no space after
        // it, and "" gives an empty word, which counts as an argument.
        for (++i;; ++i) {
            if (i >= line.size()) return false;  // no closing quote
            if (line[i] == '"') break;
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                word += line[i];
            }
        }
        ++i;
        words->push_back(word);
    }
}

// After a failed step, the windows left open are cancelled so that the setup call returns.
void closeEverything(ScriptRun& run) {
    for (DWORD waited = 0; waited < kWaitLimitMs; waited += kPollMs) {
        // This wait is also the pause between rounds. Each round cancels whatever is on top, so
        // nested windows close from the innermost outwards. At the limit it gives up, even if the
        // setup call has not returned.
        if (WaitForSingleObject(run.setupReturned, kPollMs) == WAIT_OBJECT_0) return;
        if (HWND top = topDialog(run.uiThread)) PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
    }
}

void runSteps(ScriptRun& run) {
    for (const ScriptStep& s : run.script.steps) {
        // Steps run in script order on the script thread, and the first failure ends the run:
        // later steps would act on a state they were not written for.
        const StepResult r = findCommand(s.command)->run(run, s);
        std::fprintf(run.log, "script %d: %s%s%s%s\n", s.line, r.ok ? "" : "FAILED ",
                     s.command.c_str(), r.detail.empty() ? "" : ": ", r.detail.c_str());
        // Flushed after each step, so that the log shows how far the script came even if the host
        // then crashes or is ended.
        std::fflush(run.log);
        if (!r.ok) {
            run.passed = false;
            closeEverything(run);
            return;
        }
    }
    // A script that leaves a dialog open fails too, rather than hanging the host.
    if (WaitForSingleObject(run.setupReturned, kWaitLimitMs) != WAIT_OBJECT_0) {
        std::fprintf(run.log, "script: FAILED the setup call did not return after the last step\n");
        run.passed = false;
        closeEverything(run);
    }
}

// Returning ends the thread, which signals the handle that finishScript waits on.
DWORD WINAPI scriptThread(void* run) {
    runSteps(*static_cast<ScriptRun*>(run));
    return 0;
}

}  // namespace

// Checks the whole text before a step runs and stops at the first bad line, named in `error` by
// its number, counted from 1. Steps are added to those already in `script`, and the ones read
// before a bad line stay there.
bool parseScript(const std::string& text, Script* script, std::string* error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words;
        if (!splitLine(line, &words)) {
            *error = join("line ", std::to_string(number), ": no closing quote");
            return false;
        }
        // A # marks a comment only at the start of the line's first word; after a step it is one
        // more argument.
        if (words.empty() || words[0][0] == '#') continue;
        const Command* c = findCommand(words[0]);
        const size_t args = words.size() - 1;
        // The test for more than 3 comes before the shift, which would be undefined for 32
        // arguments or more.
        if (c == nullptr || args > 3 || (c->argCounts & (1u << args)) == 0) {
            *error = join("line ", std::to_string(number), ": ",
                          c == nullptr ? "unknown step " : "wrong arguments for ", words[0]);
            return false;
        }
        ScriptStep step{number, words[0], {words.begin() + 1, words.end()}};
        std::string reason;
        // The rows with onControl set all ask for at least one argument, so args[0] exists here.
        if (c->onControl && !parseControl(step.args[0], &step.control, &reason)) {
            *error = join("line ", std::to_string(number), ": ", reason);
            return false;
        }
        script->steps.push_back(std::move(step));
    }
    return true;
}

bool loadScript(const std::string& path, Script* script, std::string* error) {
    // Binary mode keeps the line ends as they are; splitLine skips the \r that getline leaves at
    // the end of a CRLF line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseScript(text.str(), script, error);
}

// Call it on the host's thread, before the setup call: the sync window, the tick hook and uiThread
// are all tied to the calling thread. On failure it still returns a run, marked as failed and
// without a thread, and finishScript has to free that one too.
ScriptRun* startScript(const Script& script, std::FILE* log) {
    auto* run = new ScriptRun;
    run->script = script;
    run->log = log;
    run->uiThread = GetCurrentThreadId();
    run->syncWindow = makeSyncWindow();
    run->synced = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    run->setupReturned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (gTickHook == nullptr) {
        // Hooks the host's thread alone. The module may be null because both the thread and the
        // hook function belong to this process.
        gTickHook = SetWindowsHookExA(WH_GETMESSAGE, countTicks, nullptr, run->uiThread);
    }
    if (run->syncWindow == nullptr || run->synced == nullptr || run->setupReturned == nullptr ||
        gTickHook == nullptr) {
        std::fprintf(log, "script: cannot start\n");
        run->passed = false;
        return run;
    }
    // Started last, since the script thread uses the window, the events and the log from its first
    // step on.
    run->thread = CreateThread(nullptr, 0, scriptThread, run, 0, nullptr);
    if (run->thread == nullptr) {
        std::fprintf(log, "script: cannot start\n");
        run->passed = false;
    }
    return run;
}

// Call it when the setup call returns and before finishScript. Without it the script thread waits
// in vain for the event at the end of the script, and the run fails. The result is stored first,
// because a waiting step reads it as soon as the event is set.
void reportSetupResult(ScriptRun* run, int result) {
    run->setupResult = result;
    SetEvent(run->setupReturned);
}

bool finishScript(ScriptRun* run) {
    // The steps after the setup call may still need this thread to answer.
    while (run->thread != nullptr) {
        // Wakes when the script thread has ended or when messages arrive. Waiting for the thread
        // alone would leave its sync messages unanswered, and the remaining steps would fail at
        // their time limits.
        const DWORD woke = MsgWaitForMultipleObjects(1, &run->thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            CloseHandle(run->thread);
            run->thread = nullptr;
            break;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    const bool passed = run->passed;
    // The script thread has ended, so nothing uses these any more. DestroyWindow works only on the
    // thread that made the window, so this function has to run on the one that called startScript.
    // Clearing gTickHook lets the next run set a new hook.
    if (gTickHook != nullptr) UnhookWindowsHookEx(gTickHook);
    gTickHook = nullptr;
    if (run->syncWindow != nullptr) DestroyWindow(run->syncWindow);
    if (run->synced != nullptr) CloseHandle(run->synced);
    if (run->setupReturned != nullptr) CloseHandle(run->setupReturned);
    // The caller's pointer is invalid from here on, which is why `passed` was copied first.
    delete run;
    return passed;
}
