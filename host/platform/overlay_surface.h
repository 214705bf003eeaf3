#pragma once

// The radar overlay's window on one platform: a borderless, topmost, click-through panel that
// never takes the focus, shown over a corner of the game. The radar logic decides where it goes,
// how opaque it is, its rounded shape and what it shows; the surface only carries that out.
// Windows: a layered tool window painted with GDI into a memory bitmap. Linux: a frameless,
// stay-on-top, input-transparent Qt tool window. Fake: records the calls.
//
// Thread: the control thread (where channel calls run) only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "host/platform/display_list.h"
#include "host/platform/screen_rect.h"

namespace sound::platform {

// The overlay window's class name (Windows) and title.
inline constexpr std::string_view kOverlayWindowClass = "QuorvaneSoundRadar";
inline constexpr std::string_view kOverlayWindowTitle = "Quorvane Sound Radar";
// Font family of every overlay text.
inline constexpr std::string_view kOverlayFontFamily = "Segoe UI";

class OverlaySurface {
  public:
    virtual ~OverlaySurface() = default;

    // Makes the window (hidden) unless it exists; false when it cannot be made.
    virtual bool create() = 0;
    virtual bool exists() const = 0;
    virtual bool visible() const = 0;
    // The window's rectangle in screen pixels (0,0 and 0 × 0 for a window never placed).
    virtual ScreenRect rect() const = 0;
    // The screen (monitor) where the window would show over `area`, in screen pixels: the one
    // `area` lies on (the most of it on Windows, its centre on Linux), else the main one; none
    // when the window system cannot tell. The radar never places the window outside it.
    virtual std::optional<ScreenRect> screenArea(const ScreenRect& area) const = 0;

    // Whole-window opacity, 0..255.
    virtual void setAlpha(std::uint8_t alpha) = 0;
    // Clips the window to (0, 0)–(right, bottom) with corners rounded by an ellipse of
    // `ellipse` × `ellipse` pixels.
    virtual void setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) = 0;
    // Moves and sizes the window and shows it topmost without activating it.
    virtual void place(const ScreenRect& bounds) = 0;
    // Redraws the whole window from `list` (design units), each coordinate and font size scaled
    // by `scale` pixels per design unit.
    virtual void paint(const DisplayList& list, double scale) = 0;
    virtual void hide() = 0;
    // Destroys the window; create() may make a new one later.
    virtual void destroy() = 0;
};

// The platform's overlay surface (the only place that chooses a platform).
std::unique_ptr<OverlaySurface> createOverlaySurface();

}  // namespace sound::platform
