#pragma once

// A recording overlay surface for tests of the radar method and the overlay window: it keeps the
// window's state as a real surface would (exists, visible, rectangle, alpha, shape, the last
// display list) and logs every call in order. Copies share one state, so a test keeps its own copy
// while the code under test owns another; the test can make create() fail to act out a window
// system that refuses the window.
//
// Thread: the control thread only, like a real surface.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/platform/overlay_surface.h"

namespace sound::platform {

// One call the code under test made, with the arguments that matter for it.
struct FakeOverlayCall {
    enum class Kind { Create, SetAlpha, SetShape, Place, Paint, Hide, Destroy };

    Kind kind = Kind::Create;
    std::uint8_t alpha = 0;         // SetAlpha
    std::int32_t shapeRight = 0;    // SetShape
    std::int32_t shapeBottom = 0;   // SetShape
    std::int32_t shapeEllipse = 0;  // SetShape
    ScreenRect bounds;              // Place
    double scale = 0.0;             // Paint
    bool succeeded = true;          // Create: whether the window was made

    friend bool operator==(const FakeOverlayCall&, const FakeOverlayCall&) = default;
};

// The window as the calls have left it.
struct FakeOverlayWindow {
    bool exists = false;
    bool visible = false;
    ScreenRect rect;
    std::uint8_t alpha = 0;
    std::optional<FakeOverlayCall> shape;  // the last SetShape since the window was made
    DisplayList list;                      // the last painted list
    double scale = 0.0;                    // the last paint's scale
    std::uint64_t paints = 0;              // paints since the test began
};

struct FakeOverlayState;

class FakeOverlaySurface : public OverlaySurface {
  public:
    FakeOverlaySurface();

    // From now on create() fails (and makes no window) while `fail` is true.
    void failCreate(bool fail);
    // What screenArea() answers from now on, whatever the area (none: nothing at first).
    void setScreen(std::optional<ScreenRect> screen);
    // Every call so far, oldest first.
    std::vector<FakeOverlayCall> calls() const;
    void clearCalls();
    FakeOverlayWindow window() const;

    bool create() override;
    bool exists() const override;
    bool visible() const override;
    ScreenRect rect() const override;
    std::optional<ScreenRect> screenArea(const ScreenRect& area) const override;
    void setAlpha(std::uint8_t alpha) override;
    void setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) override;
    void place(const ScreenRect& bounds) override;
    void paint(const DisplayList& list, double scale) override;
    void hide() override;
    void destroy() override;

  private:
    std::shared_ptr<FakeOverlayState> state_;
};

}  // namespace sound::platform
