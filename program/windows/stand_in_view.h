#pragma once

// The UI engine's stand-in on Windows, for builds without Qt for Windows: the view is a plain
// child window painted in the page colour, which "renders" a frame by painting into a memory
// bitmap (so its first frame comes while the main window is still hidden, as an engine's does),
// and answers the host's calls to the app with null.
//
// Thread: the UI thread only.

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <memory>
#include <vector>

#include "program/windows/ui_engine.h"

namespace sound {

class StandInView final : public UiView {
  public:
    // Makes the child window of `parent`; window() is null when that failed.
    StandInView(HWND parent, int width, int height, BinaryMessenger& appEnd);
    // Destroys the window first, then stops answering.
    ~StandInView() override;

    StandInView(const StandInView&) = delete;
    StandInView& operator=(const StandInView&) = delete;

    HWND window() const override { return window_; }
    void requestNextFrame(std::function<void()> painted) override;
    // Renders a frame on a later turn.
    void redraw() override;
    bool firstLook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT& result) override;
    void reloadFonts() override;
    void dispose() override;

    // Frames rendered so far.
    int framesRendered() const noexcept { return framesRendered_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void renderFrame();
    void paint(HDC dc, const RECT& area) const;

    HWND window_ = nullptr;
    BinaryMessenger& appEnd_;
    bool disposed_ = false;
    bool renderPosted_ = false;
    int framesRendered_ = 0;
    std::vector<std::function<void()>> waitingForFrame_;
};

class StandInEngine final : public UiEngine {
  public:
    // shcore's effective DPI, as the main window would ask without an engine.
    std::uint32_t monitorDpi(HMONITOR monitor) override;
    std::unique_ptr<UiView> createView(HWND parent, int width, int height, BinaryMessenger& appEnd,
                                       const AppStart& start) override;
    int run(platform::Win32EventLoop& loop) override { return loop.run(); }
};

}  // namespace sound
