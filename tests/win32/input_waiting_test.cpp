// The Windows module's abort test against the thread's real message queue: what it finds, with
// the full look that starts a frame and the quick one after it, with messages posted, sent and
// typed; that it removes nothing; and a frame that it stops after its first row.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "compiler/channel.h"
#include "engine/entry.h"
#include "host/platform.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"

namespace {

bool gAppMessageSeen = false;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP) {
        gAppMessageSeen = true;
        return 1;
    }
    return DefWindowProcA(window, message, w, l);
}

// A focused window of the test's thread, on an empty queue.
class InputWaiting : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "tinctor input test";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "input", WS_POPUP | WS_VISIBLE, 0, 0,
                                 200, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        SetFocus(window);
        drain();
    }
    void TearDown() override {
        drain();
        DestroyWindow(window);
    }

    static void drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    // Removes the one message of that kind, which must still be waiting.
    static void expectStillWaiting(UINT message) {
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, message, message, PM_REMOVE));
    }

    static void typeKey(WORD key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    }
    void pressButton(DWORD flags) {
        POINT centre{100, 100};
        ClientToScreen(window, &centre);
        SetCursorPos(centre.x, centre.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    }

    HWND window = nullptr;
};

struct PostedCase {
    UINT message;
    bool stops;
};
constexpr PostedCase kPosted[] = {
    {WM_KEYDOWN, true},     {WM_LBUTTONDOWN, true}, {WM_KEYUP, false},
    {WM_SYSKEYDOWN, false}, {WM_CHAR, false},       {WM_RBUTTONDOWN, false},
    {WM_LBUTTONUP, false},  {WM_MOUSEMOVE, false},  {WM_LBUTTONDBLCLK, false},
    {WM_USER, false},
};

TEST_F(InputWaiting, FindsPostedKeyAndButtonPressesAndRemovesNothing) {
    EXPECT_FALSE(platform::inputWaiting(true));
    EXPECT_FALSE(platform::inputWaiting(false));
    for (const PostedCase& c : kPosted) {
        for (const bool toWindow : {true, false}) {
            for (const bool first : {true, false}) {
                SCOPED_TRACE("message " + std::to_string(c.message) +
                             (toWindow ? " to the window" : " to the thread") +
                             (first ? ", first test of a frame" : ", a later test"));
                if (toWindow) {
                    ASSERT_TRUE(PostMessageA(window, c.message, 0, 0));
                } else {
                    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), c.message, 0, 0));
                }
                EXPECT_EQ(platform::inputWaiting(first), c.stops);
                EXPECT_EQ(platform::inputWaiting(first), c.stops) << "the test removed it";
                expectStillWaiting(c.message);
                drain();
            }
        }
    }
}

// The quick test still looks when other messages wait, and sees what arrives after them.
TEST_F(InputWaiting, LaterTestsSeeWhatArrivesBehindOtherMessages) {
    PostMessageA(window, WM_USER, 0, 0);
    PostMessageA(window, WM_KEYUP, 0, 0);
    EXPECT_FALSE(platform::inputWaiting(true));
    EXPECT_FALSE(platform::inputWaiting(false));
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(platform::inputWaiting(false));
    expectStillWaiting(WM_LBUTTONDOWN);
    EXPECT_FALSE(platform::inputWaiting(false));
    PostMessageA(window, WM_KEYDOWN, 0, 0);
    EXPECT_TRUE(platform::inputWaiting(false));
}

// Looks that the host made before the frame, with and without a filter, leave the key where it
// was: the frame's first test finds it.
TEST_F(InputWaiting, FirstTestFindsWhatTheHostLookedPast) {
    PostMessageA(window, WM_KEYDOWN, 0, 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE);
    EXPECT_TRUE(platform::inputWaiting(true));
}

// Input as a user gives it: typed keys and clicks arrive as input, not as posted messages.
TEST_F(InputWaiting, FindsTypedKeysAndClicks) {
    typeKey('A', false);
    EXPECT_TRUE(platform::inputWaiting(false));
    expectStillWaiting(WM_KEYDOWN);
    typeKey('A', true);
    EXPECT_FALSE(platform::inputWaiting(false)) << "a released key is no key press";
    drain();
    pressButton(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(platform::inputWaiting(false));
    expectStillWaiting(WM_LBUTTONDOWN);
    pressButton(MOUSEEVENTF_LEFTUP);
    pressButton(MOUSEEVENTF_RIGHTDOWN);
    pressButton(MOUSEEVENTF_RIGHTUP);
    EXPECT_FALSE(platform::inputWaiting(false)) << "only the left button stops a frame";
}

// A message sent by another thread is delivered by the tests, as the looks always delivered it.
TEST_F(InputWaiting, DeliversMessagesSentByOtherThreads) {
    gAppMessageSeen = false;
    DWORD_PTR answer = 0;
    std::thread sender(
        [&] { SendMessageTimeoutA(window, WM_APP, 0, 0, SMTO_NORMAL, 2000, &answer); });
    for (int i = 0; i < 400 && !gAppMessageSeen; ++i) {
        EXPECT_FALSE(platform::inputWaiting(false));
        Sleep(5);
    }
    sender.join();
    EXPECT_TRUE(gAppMessageSeen);
    EXPECT_EQ(answer, 1u);
}

// A key press waiting when a frame starts stops it after its first row, interpreted or not; the
// host still gets 0 and the rows below keep what they held.
TEST_F(InputWaiting, KeyPressStopsTheFrameAfterItsFirstRow) {
    for (const char* interpret : {"", "1"}) {
        SCOPED_TRACE(std::string("TINCTOR_INTERPRET=") + interpret);
        _putenv_s("TINCTOR_INTERPRET", interpret);
        TestHost host(8, 6);
        xFilter(kSelectorCreateState, host.video);
        ParamBlock& params = host.state()->params;
        for (int c = 0; c < 4; ++c) setFormula(params, c, "200");
        compileAll(host.state(), &params);
        std::memset(host.dstPixels.data(), 7, host.dstPixels.size());
        PostMessageA(window, WM_KEYDOWN, 0, 0);
        EXPECT_EQ(xFilter(kSelectorExecute, host.video), 0);
        const size_t rowBytes = 8 * 4;
        for (size_t i = 0; i < host.dstPixels.size(); ++i) {
            ASSERT_EQ(host.dstPixels[i], i < rowBytes ? 200 : 7) << "byte " << i;
        }
        expectStillWaiting(WM_KEYDOWN);
        EXPECT_EQ(xFilter(kSelectorExecute, host.video), 0);
        EXPECT_EQ(host.dstPixels.back(), 200) << "without input the whole frame is rendered";
    }
    _putenv_s("TINCTOR_INTERPRET", "");
}

}  // namespace
