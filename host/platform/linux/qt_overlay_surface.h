#pragma once

// The radar overlay's window on Linux: a frameless, stay-on-top, input-transparent Qt tool window
// with a translucent background that never takes the focus, and the painter of a display list
// that the window and `quorvane-cli overlay` share.
//
// Thread: Qt widgets live on the thread that created the QApplication. createOverlaySurface()
// makes that application (offscreen when there is no display) when the process has none, so the
// thread that first calls it becomes Qt's GUI thread, and every surface call must come from it.
// The host's control thread is that thread.

#include <cstdint>
#include <memory>

#include "host/platform/overlay_surface.h"

class QPainter;
class QRect;
class QWidget;

namespace sound::platform {

// Paints a display list in order onto `painter`, each design coordinate and font size multiplied
// by `scale` (pixels per design unit). Rings and dots are antialiased; texts use the overlay's
// font family, or the system's sans-serif font where that family is missing.
void paintDisplayList(QPainter& painter, const DisplayList& list, double scale);

class OverlayWidget;

// The Qt overlay window behind the OverlaySurface interface.
class QtOverlaySurface : public OverlaySurface {
  public:
    QtOverlaySurface();
    ~QtOverlaySurface() override;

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

    // The window itself, for tests that look at it through the window system; null when none.
    QWidget* widget() const noexcept;

  private:
    // Screen pixels in Qt's logical pixels (they differ on a scaled desktop).
    QRect logicalGeometry(const ScreenRect& bounds) const;

    std::unique_ptr<OverlayWidget> widget_;
    bool placed_ = false;      // rect() reads 0,0 and 0 × 0 until the window is first placed
    ScreenRect placedBounds_;  // what the last place() asked for
};

// Makes the process's QApplication unless one exists: offscreen when neither DISPLAY nor
// WAYLAND_DISPLAY is set (and QT_QPA_PLATFORM does not choose). False when the process has a
// Qt application that cannot show widgets (a QCoreApplication).
bool ensureQtApplication();

}  // namespace sound::platform
