#pragma once

// The radar overlay's window on Windows: a layered, topmost, click-through tool window that never
// takes the focus, painted with GDI into a memory bitmap and copied to the screen in one step.

// clang-format off
#include <windows.h>
// clang-format on

#include "host/platform/display_list.h"
#include "host/platform/overlay_surface.h"

namespace sound::platform {

// Draws a display list into `dc` in order, each design coordinate and font size scaled by `scale`
// with scaleDesignUnits (round half away from zero). Fills and dots cover their box without its
// right and bottom edges; a ring's one-pixel outline passes through the pixels at centre ± radius
// on both axes. Texts use a transparent background, and the DC's text colour, background mode,
// pen, brush and font are as they were afterwards. Control thread only.
void paintDisplayList(HDC dc, const DisplayList& list, double scale);

// The overlay window. Its messages are dispatched by the control thread's message loop; every
// member is called on that thread too.
class GdiOverlaySurface final : public OverlaySurface {
  public:
    GdiOverlaySurface() = default;
    ~GdiOverlaySurface() override;
    GdiOverlaySurface(const GdiOverlaySurface&) = delete;
    GdiOverlaySurface& operator=(const GdiOverlaySurface&) = delete;

    bool create() override;
    bool exists() const override;
    bool visible() const override;
    ScreenRect rect() const override;
    std::optional<ScreenRect> screenArea(const ScreenRect& area) const override;
    void setAlpha(std::uint8_t alpha) override;
    void setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) override;
    void place(const ScreenRect& bounds) override;
    // Keeps the list and invalidates the whole window without erasing; the next WM_PAINT draws it.
    void paint(const DisplayList& list, double scale) override;
    void hide() override;
    void destroy() override;

    // The window, nullptr before create() and after destroy(). For tests and the message loop.
    HWND window() const noexcept { return window_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void paintWindow();

    HWND window_ = nullptr;
    DisplayList list_;    // the picture WM_PAINT draws, kept until the next paint()
    double scale_ = 1.0;  // pixels per design unit for list_
};

}  // namespace sound::platform
