// clang-format off
#include <windows.h>
// clang-format on

#include "host/platform/windows/win32_main_window.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/platform/testing/test_environment.h"
#include "host/platform/windows/win32_single_instance.h"

namespace sound::platform {
namespace {

// Tests Win32MainWindow and Win32SingleInstance against real windows on the calling thread. A
// fixture creates the main window with a recording event sink and a fake DPI source. Tests then
// send it messages synchronously and compare the ShellEvents reported. A RecordingView stands in
// for the engine's content, to check that it is sized, focused, consulted first and dropped when
// its window dies. The tray menu test answers TrackPopupMenu's modal loop from a thread timer, and
// ThemeSetting changes the user's registry value and puts it back.
constexpr char kTitle[] = "Quorvane Sound";
constexpr wchar_t kWideTitle[] = L"Quorvane Sound";
constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr UINT kMenuGetHandle = 0x01E1;  // MN_GETHMENU: the menu a pop-up menu window shows

// Handles every message waiting for this thread.
void pumpMessages() {
    MSG message{};
    // Returns as soon as the queue is empty; unlike processWindowEventsUntil it never waits, so
    // only messages already posted are handled.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring windowText(HWND window) {
    // GetWindowTextW cuts a longer text to 255 units plus terminator, and the zeroed array makes a
    // failed call read as an empty string.
    std::array<wchar_t, 256> text{};
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

std::wstring className(HWND window) {
    std::array<wchar_t, 256> text{};
    GetClassNameW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A child window that records what the main window asks of the view it hosts.
class RecordingView final : public Win32View {
  public:
    // If creation fails, window() is nullptr and attachContent ignores the view, leaving the main
    // window without content.
    explicit RecordingView(HWND parent) {
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~RecordingView() override { destroyWindow(); }

    // Clearing window_ keeps the destructor from destroying a second time; the main window hears
    // of the destruction through WM_PARENTNOTIFY and drops its view_.
    void destroyWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
    }

    HWND window() const override { return window_; }
    void requestNextFrame(std::function<void()> painted) override {
        nextFrame = std::move(painted);
    }
    void redraw() override { ++redraws; }
    // Every message offered is recorded; answering 42 for the one in `handles` lets a test tell
    // the view's result from DefWindowProcW's.
    bool firstLook(HWND, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        seen.push_back(message);
        if (message != handles) return false;
        result = 42;
        return true;
    }
    void reloadFonts() override { ++fontReloads; }

    // The callback requestFirstFrame hands over; a test calls it itself to play the engine's later
    // turn.
    std::function<void()> nextFrame;
    int redraws = 0;
    int fontReloads = 0;
    UINT handles = 0;  // the one message it handles itself
    std::vector<UINT> seen;

  private:
    HWND window_ = nullptr;
};

class Win32MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.setEventSink([this](ShellEvent event) { events.push_back(event); });
        // The bounds are left, top, right, bottom, so this window is 1575 by 1081 at (12, 12), as
        // the first test checks.
        if (!window.create(kTitle, ScreenRect{12, 12, 1587, 1093})) {
            QV_SKIP_UNLESS_REQUIRED(Display, "no window could be made (no X display?)");
        }
    }

    HWND hwnd() const { return window.window(); }

    // Sends `message` to the window and returns what was reported.
    std::vector<ShellEvent> send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        // SendMessageW to a window of this thread runs the procedure before returning, so after
        // the clear the result holds only what this one message reported.
        events.clear();
        SendMessageW(hwnd(), message, wParam, lParam);
        return events;
    }

    int dpiQueries = 0;
    HMONITOR dpiAskedFor = nullptr;
    // A fake DpiSource that counts calls and records the monitor; its fixed 120 lets displayNear's
    // result be told apart from the 96 default.
    Win32MainWindow window{[this](HMONITOR monitor) {
        ++dpiQueries;
        dpiAskedFor = monitor;
        return 120u;
    }};
    std::vector<ShellEvent> events;
};

TEST_F(Win32MainWindowTest, IsMadeHiddenWithItsClassTitleAndBounds) {
    EXPECT_EQ(className(hwnd()), kMainWindowClass);
    EXPECT_EQ(windowText(hwnd()), kWideTitle);
    EXPECT_FALSE(IsWindowVisible(hwnd()));
    EXPECT_EQ(GetWindowLongW(hwnd(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // create passes no extended style, so only WS_EX_WINDOWEDGE, which the system may add for this
    // style, is allowed.
    EXPECT_EQ(GetWindowLongW(hwnd(), GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    const RECT rect = windowRect(hwnd());
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.top, 12);
    EXPECT_EQ(rect.right - rect.left, 1575);
    EXPECT_EQ(rect.bottom - rect.top, 1081);
    EXPECT_EQ(window.handle(), reinterpret_cast<std::uintptr_t>(hwnd()));
    RECT client{};
    GetClientRect(hwnd(), &client);
    EXPECT_EQ(window.clientArea(), (ScreenRect{0, 0, client.right, client.bottom}));
}

TEST_F(Win32MainWindowTest, DisplayNearAsksTheDpiSourceAboutTheMonitorAtThePoint) {
    // One call makes one DPI query, for the monitor MonitorFromPoint picks for the same point with
    // the same fallback.
    const DisplayArea display = window.displayNear(10, 10);
    const HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST);
    EXPECT_EQ(display.dpi, 120u);
    EXPECT_EQ(dpiQueries, 1);
    EXPECT_EQ(dpiAskedFor, monitor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(display.available, (ScreenRect{info.rcWork.left, info.rcWork.top, info.rcWork.right,
                                             info.rcWork.bottom}));
}

TEST_F(Win32MainWindowTest, MessagesBecomeTheShellsEvents) {
    struct Case {
        const char* what;
        UINT message;
        LPARAM lParam;
        std::vector<ShellEvent> expected;
    };
    // A right button up is left out here because it opens the blocking menu; it has its own test
    // below.
    const Case cases[] = {
        {"restore request", kRestoreRequestMessage, 0, {ShellEvent::kRestoreRequested}},
        {"tray left button up", kTrayCallbackMessage, WM_LBUTTONUP, {ShellEvent::kTrayClicked}},
        {"tray mouse move", kTrayCallbackMessage, WM_MOUSEMOVE, {}},
        {"tray left button down", kTrayCallbackMessage, WM_LBUTTONDOWN, {}},
        {"close", WM_CLOSE, 0, {ShellEvent::kCloseRequested}},
        {"colourisation", WM_DWMCOLORIZATIONCOLORCHANGED, 0, {ShellEvent::kThemeChanged}},
        {"taskbar created",
         RegisterWindowMessageW(L"TaskbarCreated"),
         0,
         {ShellEvent::kTrayHostRestarted}},
    };
    // RegisterWindowMessageW returns the same number for the same name, so the taskbar message
    // built above matches the one create registered.
    for (const Case& c : cases)
        EXPECT_EQ(send(c.message, 0, c.lParam), c.expected) << c.what;
    EXPECT_TRUE(IsWindow(hwnd())) << "a close only asks the shell";
}

TEST_F(Win32MainWindowTest, TheContentFillsTheClientAreaAndSeesMessagesFirst) {
    // The view starts as a child of the main window; attachContent re-parents it, sizes it to the
    // client area and gives it the focus.
    RecordingView view(hwnd());
    window.attachContent(&view);
    EXPECT_EQ(GetParent(view.window()), hwnd());
    EXPECT_EQ(GetFocus(), view.window());

    // The resize sends WM_SIZE, whose handler moves the content to the new client size.
    SetWindowPos(hwnd(), nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    RECT client{};
    GetClientRect(hwnd(), &client);
    RECT child{};
    GetClientRect(view.window(), &child);
    EXPECT_EQ(child.right, client.right);
    EXPECT_EQ(child.bottom, client.bottom);

    send(WM_FONTCHANGE);
    EXPECT_EQ(view.fontReloads, 1);

    // A message the view handles is answered by it and goes no further.
    view.handles = WM_DWMCOLORIZATIONCOLORCHANGED;
    // 42 shows handleMessage returned the view's result before its own switch, so no kThemeChanged
    // was reported.
    EXPECT_EQ(SendMessageW(hwnd(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 42);
    EXPECT_TRUE(events.empty());

    // The first frame is asked for and drawn at once; the window hears when it is painted.
    window.requestFirstFrame();
    EXPECT_EQ(view.redraws, 1);
    ASSERT_TRUE(view.nextFrame);
    events.clear();
    // Calling the callback stands for the engine having painted; it reports only while the window
    // object lives, checked through a weak pointer to alive_.
    view.nextFrame();
    EXPECT_EQ(events, std::vector<ShellEvent>{ShellEvent::kFirstFramePainted});

    // Once the view's window is gone the window no longer reaches the view.
    view.destroyWindow();
    view.seen.clear();
    send(WM_FONTCHANGE);
    EXPECT_TRUE(view.seen.empty());
    EXPECT_EQ(view.fontReloads, 1);
}

TEST_F(Win32MainWindowTest, DpiChangeTakesTheSuggestedRectangle) {
    RECT suggested{100, 50, 100 + 1890, 50 + 1000};
    // wParam carries the new DPI, here 144, but only the suggested rectangle in lParam is used,
    // and SetWindowPos applies it exactly.
    send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const RECT rect = windowRect(hwnd());
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 1890);
    EXPECT_EQ(rect.bottom - rect.top, 1000);
}

TEST_F(Win32MainWindowTest, ShowRestoreHideAndMinimise) {
    window.showNormal();
    EXPECT_TRUE(window.visible());
    window.hide();
    EXPECT_FALSE(window.visible());
    // On a hidden window that is not minimised restore uses SW_SHOW; after minimise the second
    // restore uses SW_RESTORE.
    window.restore();
    EXPECT_TRUE(window.visible());
    window.minimise();
    EXPECT_TRUE(IsIconic(hwnd()));
    EXPECT_TRUE(window.visible()) << "minimised counts as shown";
    window.restore();
    EXPECT_FALSE(IsIconic(hwnd()));
}

TEST_F(Win32MainWindowTest, DestroyReportsAndRemovesTheTrayIcon) {
    ASSERT_TRUE(window.addTrayIcon(TrayTexts{"Quorvane Sound", "open", "quit"}));
    const HWND made = hwnd();
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = made;
    icon.uID = kTrayIconId;
    // NIM_MODIFY succeeds only for an icon that exists under this window and id, so it serves as a
    // presence check.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the icon is there";

    events.clear();
    // destroy only calls DestroyWindow; WM_DESTROY removes the icon, clears window_ and reports
    // kDestroyed, all before destroy returns.
    window.destroy();
    EXPECT_EQ(events, std::vector<ShellEvent>{ShellEvent::kDestroyed});
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(window.handle(), kNoWindow);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "no icon is left behind";
}

TEST_F(Win32MainWindowTest, TrayIconComesAndGoes) {
    const TrayTexts texts{"Quorvane Sound", "open", "quit"};
    ASSERT_TRUE(window.addTrayIcon(texts));
    // addTrayIcon removes its own icon and deletes any left under the same window and id before
    // adding, so a repeat succeeds.
    ASSERT_TRUE(window.addTrayIcon(texts)) << "adding it again replaces it";
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = hwnd();
    icon.uID = kTrayIconId;
    window.removeTrayIcon();
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

// The pop-up menu of a right click, read and answered from a timer inside its modal loop.
struct MenuSeen {
    std::vector<std::wstring> items;  // texts, "-" for a separator
    std::vector<UINT> ids;
    std::vector<WPARAM> keys;  // pressed once the menu has been read
};
// A global because the timer procedure has no parameter for it; it points at the current case's
// MenuSeen only while send runs.
MenuSeen* menuSeen = nullptr;

void CALLBACK answerMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer fires inside TrackPopupMenu's modal loop; until the menu window is found and
    // visible it returns and waits for the next tick.
    const HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (menuWindow == nullptr || !IsWindowVisible(menuWindow)) return;
    // Killed once the menu is found, so it is read and answered a single time.
    KillTimer(nullptr, timer);
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, kMenuGetHandle, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        std::array<wchar_t, 128> text{};
        GetMenuStringW(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()),
                       MF_BYPOSITION);
        const bool separator =
            (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        menuSeen->items.push_back(separator ? L"-" : text.data());
        // A separator's id reads 0, the id AppendMenuW was given for it.
        menuSeen->ids.push_back(GetMenuItemID(menu, i));
    }
    // Posted rather than sent, so the menu's own loop handles the keys in order; down from no
    // selection picks the first command and up picks the last.
    for (WPARAM key : menuSeen->keys)
        PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
    // With no keys the menu is closed unanswered, so TrackPopupMenu returns 0 and nothing is
    // reported.
    if (menuSeen->keys.empty()) EndMenu();
}

TEST_F(Win32MainWindowTest, RightClickOpensTheTwoCommandMenu) {
    // Non-Latin command texts check that toWide carries them into the menu items unchanged.
    const TrayTexts texts{"Quorvane Sound", "باز کردن Quorvane Sound", "خروج کامل"};
    ASSERT_TRUE(window.addTrayIcon(texts));
    struct Case {
        const char* what;
        std::vector<WPARAM> keys;
        std::vector<ShellEvent> expected;
    };
    const Case cases[] = {
        {"dismissed", {}, {}},
        {"first command", {VK_DOWN, VK_RETURN}, {ShellEvent::kTrayOpen}},
        {"second command", {VK_UP, VK_RETURN}, {ShellEvent::kTrayQuit}},
    };
    for (const Case& c : cases) {
        MenuSeen seen;
        seen.keys = c.keys;
        menuSeen = &seen;
        // A timer without a window is dispatched by whatever loop runs on this thread, the menu's
        // included; the send below blocks inside that loop.
        SetTimer(nullptr, 0, 50, &answerMenu);
        EXPECT_EQ(send(kTrayCallbackMessage, 0, WM_RBUTTONUP), c.expected) << c.what;
        menuSeen = nullptr;
        const std::vector<std::wstring> items{L"باز کردن Quorvane Sound", L"-", L"خروج کامل"};
        EXPECT_EQ(seen.items, items) << c.what;
        EXPECT_EQ(seen.ids, (std::vector<UINT>{kTrayOpenCommandId, 0, kTrayQuitCommandId}))
            << c.what;
        pumpMessages();  // the empty message posted after the menu
    }
}

// Sets, or with nullptr deletes, the user's "AppsUseLightTheme" and puts it back afterwards.
class ThemeSetting {
  public:
    // The value, if any, is saved so the destructor can restore it, or delete one the test
    // created.
    ThemeSetting() {
        DWORD size = sizeof(saved_);
        hadValue_ = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                                 RRF_RT_REG_DWORD, nullptr, &saved_, &size) == ERROR_SUCCESS;
    }
    ~ThemeSetting() {
        if (hadValue_) {
            set(saved_);
        } else {
            remove();
        }
    }
    void set(DWORD value) {
        HKEY key = nullptr;
        // RegCreateKeyExW also opens the key when it exists; only write access is asked for.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }
    void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme"); }

  private:
    DWORD saved_ = 0;
    bool hadValue_ = false;
};

TEST_F(Win32MainWindowTest, TitleBarFollowsAppsUseLightTheme) {
    ThemeSetting setting;
    setting.set(0);
    EXPECT_EQ(appsUseDarkTheme(), true);
    window.applyTitleBarTheme();
    EXPECT_EQ(window.titleBarDark(), true);

    setting.set(1);
    EXPECT_EQ(appsUseDarkTheme(), false);
    window.applyTitleBarTheme();
    EXPECT_EQ(window.titleBarDark(), false);

    // Unreadable: the title bar keeps what it has.
    setting.remove();
    EXPECT_EQ(appsUseDarkTheme(), std::nullopt);
    // Dark is applied first; once the value is removed, applyTitleBarTheme returns early, so
    // titleBarDark keeps true.
    setting.set(0);
    window.applyTitleBarTheme();
    setting.remove();
    window.applyTitleBarTheme();
    EXPECT_EQ(window.titleBarDark(), true);
}

TEST(EffectiveMonitorDpi, AnswersAUsableDpi) {
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // A null monitor takes the 96 default without calling shcore.
    EXPECT_GE(effectiveMonitorDpi(monitor), 96u);
    EXPECT_EQ(effectiveMonitorDpi(nullptr), 96u);
}

// A window that has the program's title but another class, as a folder window would.
HWND makeDecoy() {
    // Made without WS_VISIBLE, so it stays hidden yet FindWindowW still finds it by title.
    return CreateWindowExW(0, L"STATIC", kWideTitle, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST(Win32SingleInstance, ASecondClaimFindsTheFirstWindowByClassAndTitle) {
    Win32SingleInstance first(kTitle);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::kFirst);
    Win32SingleInstance second(kTitle);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::kAnotherRuns);
    EXPECT_FALSE(second.signalFirstCopy()) << "no window yet: the first copy is still starting";

    std::vector<ShellEvent> events;
    Win32MainWindow window;
    window.setEventSink([&events](ShellEvent event) { events.push_back(event); });
    const bool made = window.create(kTitle, ScreenRect{0, 0, 400, 300});
    const HWND decoy = makeDecoy();  // made later, so it is above the window
    if (!made || decoy == nullptr) {
        QV_SKIP_UNLESS_REQUIRED(Display, "no window could be made (no X display?)");
        return;
    }
    ASSERT_EQ(FindWindowW(nullptr, kWideTitle), decoy) << "the decoy is found by title alone";
    EXPECT_TRUE(second.signalFirstCopy());
    MSG message{};
    // Nothing for the decoy is queued; the request reaches the main window only when pumpMessages
    // dispatches this thread's queue.
    EXPECT_FALSE(
        PeekMessageW(&message, decoy, kRestoreRequestMessage, kRestoreRequestMessage, PM_NOREMOVE));
    pumpMessages();
    EXPECT_EQ(events, std::vector<ShellEvent>{ShellEvent::kRestoreRequested});
    DestroyWindow(decoy);
}

TEST(Win32SingleInstance, TheGuardGoesWithItsObject) {
    {
        Win32SingleInstance first(kTitle);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::kFirst);
    }
    Win32SingleInstance next(kTitle);
    // Destroying the first object ends its claim, so a new object is first again.
    EXPECT_EQ(next.claim(), SingleInstance::Claim::kFirst);
}

}  // namespace
}  // namespace sound::platform
