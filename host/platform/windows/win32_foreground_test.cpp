// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/platform/foreground.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

// A plain top-level window of this process, destroyed with the fixture.
class Win32ForegroundTest : public ::testing::Test {
  protected:
    // A WS_POPUP placed at 50,60 with size 300x200 has no frame, so its client area fills the
    // window; the clientRect expectation relies on that.
    void SetUp() override {
        window_ = CreateWindowExW(0, L"STATIC", L"foreground test", WS_POPUP, 50, 60, 300, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window_ == nullptr) {
            // Wine creates windows only with an X display.
            QV_SKIP_UNLESS_REQUIRED(Display, "no window could be created");
        }
        query_ = createForegroundQuery();
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }

    WindowHandle handle() const {
        return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window_));
    }

    HWND window_ = nullptr;
    std::unique_ptr<ForegroundQuery> query_;
};

TEST_F(Win32ForegroundTest, AnswersForAWindowOfThisProcessAndFailsOnceItIsGone) {
    std::uint32_t processId = 0;
    ASSERT_EQ(query_->windowProcessId(handle(), processId), kOk);
    EXPECT_EQ(processId, GetCurrentProcessId());

    std::string path;
    ASSERT_EQ(query_->processImagePath(processId, path), kOk);
    // Keeps what follows the last backslash. With no backslash, npos + 1 wraps to 0 and the whole
    // path is kept.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    EXPECT_EQ(name, "foreground_windows_test.exe") << path;

    ScreenRect client;
    ASSERT_EQ(query_->clientRect(handle(), client), kOk);
    EXPECT_EQ(client, (ScreenRect{50, 60, 350, 260}));  // a popup has no frame
    MonitorGeometry monitor;
    ASSERT_EQ(query_->monitorGeometry(handle(), monitor), kOk);
    // Only a sanity check: the exact geometry depends on the machine, but a real monitor has a
    // positive width.
    EXPECT_GT(monitor.monitor.width(), 0);
    std::uint32_t dpi = 0;
    ASSERT_EQ(query_->windowDpi(handle(), dpi), kOk);
    EXPECT_GT(dpi, 0u);

    const WindowHandle gone = handle();
    // The same numeric handle must now make every window query fail. window_ is cleared so
    // TearDown does not destroy the window a second time.
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_TRUE(failed(query_->windowProcessId(gone, processId)));
    EXPECT_TRUE(failed(query_->clientRect(gone, client)));
    EXPECT_TRUE(failed(query_->monitorGeometry(gone, monitor)));
    EXPECT_TRUE(failed(query_->windowDpi(gone, dpi)));
}

TEST(Win32Foreground, ProcessThatDoesNotExistIsUnreadable) {
    const auto query = createForegroundQuery();
    std::string path = "unchanged";
    // No process can have this id, so OpenProcess fails and `path` must be left as it was.
    EXPECT_TRUE(failed(query->processImagePath(0xFFFFFFF0u, path)));  // ids are multiples of 4
    EXPECT_EQ(path, "unchanged");
}

}  // namespace
}  // namespace sound::platform
