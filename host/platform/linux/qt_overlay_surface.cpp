#include "host/platform/linux/qt_overlay_surface.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <variant>

namespace sound::platform {
namespace {

QColor colourOf(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// A design coordinate in whole pixels, rounded like the Windows painter's.
int pixel(std::int32_t design, double scale) {
    return static_cast<int>(std::lround(design * scale));
}

QFont overlayFont(const OverlayText& text, double scale) {
    QFont font;
    // Linux seldom has the overlay's family. Liberation Sans comes next: its letters are about as
    // wide, so the texts keep within their boxes; failing both, the font matcher picks any sans.
    font.setFamilies({QString::fromUtf8(kOverlayFontFamily.data(),
                                        static_cast<qsizetype>(kOverlayFontFamily.size())),
                      QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    // The size is the character height (em), as a negative font height is on Windows.
    font.setPixelSize(std::max(1, pixel(text.size, scale)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(text.weight, 100, 900)));
    return font;
}

}  // namespace

void paintDisplayList(QPainter& painter, const DisplayList& list, double scale) {
    painter.save();
    for (const OverlayShape& shape : list) {
        std::visit(
            [&](const auto& item) {
                using Item = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<Item, OverlayFill>) {
                    // Whole-pixel edges, so neighbouring fills meet without a seam.
                    painter.setRenderHint(QPainter::Antialiasing, false);
                    const int left = pixel(item.left, scale);
                    const int top = pixel(item.top, scale);
                    painter.fillRect(QRect(left, top, pixel(item.right, scale) - left,
                                           pixel(item.bottom, scale) - top),
                                     colourOf(item.colour));
                } else if constexpr (std::is_same_v<Item, OverlayRing>) {
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    QPen pen(colourOf(item.colour));
                    pen.setWidthF(1.0);  // one device pixel at every scale, like the GDI pen
                    pen.setCosmetic(true);
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    const double radius = item.radius * scale;
                    painter.drawEllipse(QPointF(item.centreX * scale, item.centreY * scale), radius,
                                        radius);
                } else if constexpr (std::is_same_v<Item, OverlayDot>) {
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colourOf(item.colour));
                    painter.drawEllipse(QRectF(item.left * scale, item.top * scale,
                                               (item.right - item.left) * scale,
                                               (item.bottom - item.top) * scale));
                } else {
                    painter.setRenderHint(QPainter::TextAntialiasing, true);
                    const QFont font = overlayFont(item, scale);
                    painter.setFont(font);
                    painter.setPen(colourOf(item.colour));
                    // (x, y) is the top of the text cell; Qt draws from the baseline.
                    const QFontMetricsF metrics(font);
                    painter.drawText(QPointF(item.x * scale, item.y * scale + metrics.ascent()),
                                     QString::fromUtf8(item.text.data(),
                                                       static_cast<qsizetype>(item.text.size())));
                }
            },
            shape);
    }
    painter.restore();
}

// The window: paints the last display list over a transparent background.
class OverlayWidget : public QWidget {
  public:
    OverlayWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QString::fromUtf8(kOverlayWindowTitle.data(),
                                         static_cast<qsizetype>(kOverlayWindowTitle.size())));
    }

    void setPicture(const DisplayList& list, double scale) {
        list_ = list;
        scale_ = scale;
    }

    // Physical pixels per logical pixel: the interface speaks in screen pixels, Qt in logical.
    double ratio() const { return devicePixelRatioF() > 0.0 ? devicePixelRatioF() : 1.0; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.scale(1.0 / ratio(), 1.0 / ratio());
        paintDisplayList(painter, list_, scale_);
    }

  private:
    DisplayList list_;
    double scale_ = 1.0;
};

bool ensureQtApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    }
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "quorvane";
    static char* argv[] = {name, nullptr};
    // Never deleted: it must outlive every widget, including those of static owners, and Qt tears
    // itself down at exit.
    new QApplication(argc, argv);
    return true;
}

QtOverlaySurface::QtOverlaySurface() = default;

QtOverlaySurface::~QtOverlaySurface() = default;

bool QtOverlaySurface::create() {
    if (widget_) return true;
    if (!ensureQtApplication()) return false;
    widget_ = std::make_unique<OverlayWidget>();
    widget_->winId();  // makes the native window now, hidden, so its screen and ratio are known
    placed_ = false;
    return true;
}

bool QtOverlaySurface::exists() const {
    return widget_ != nullptr;
}

bool QtOverlaySurface::visible() const {
    return widget_ && widget_->isVisible();
}

ScreenRect QtOverlaySurface::rect() const {
    if (!widget_ || !placed_) return {};
    // Under a scaled desktop an odd pixel size has no exact logical size: while the window is
    // where place() put it, it reports the requested pixels, so the next update sees no move.
    if (widget_->geometry() == logicalGeometry(placedBounds_)) return placedBounds_;
    const double ratio = widget_->ratio();
    const QRect geometry = widget_->geometry();
    const auto physical = [ratio](int logical) {
        return static_cast<std::int32_t>(std::lround(logical * ratio));
    };
    return {physical(geometry.left()), physical(geometry.top()),
            physical(geometry.left() + geometry.width()),
            physical(geometry.top() + geometry.height())};
}

std::optional<ScreenRect> QtOverlaySurface::screenArea(const ScreenRect& area) const {
    // Qt places screens in logical pixels; the radar works in the window system's own.
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto physical = [](QScreen* screen) {
        const QRect logical = screen->geometry();
        const double ratio = screen->devicePixelRatio() > 0.0 ? screen->devicePixelRatio() : 1.0;
        const auto scale = [ratio](int value) {
            return static_cast<std::int32_t>(std::lround(value * ratio));
        };
        return ScreenRect{scale(logical.left()), scale(logical.top()),
                          scale(logical.left() + logical.width()),
                          scale(logical.top() + logical.height())};
    };
    const std::int32_t x = area.left + area.width() / 2;
    const std::int32_t y = area.top + area.height() / 2;
    for (QScreen* screen : screens) {
        const ScreenRect rect = physical(screen);
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) return rect;
    }
    if (QScreen* main = QGuiApplication::primaryScreen()) return physical(main);
    return std::nullopt;
}

void QtOverlaySurface::setAlpha(std::uint8_t alpha) {
    if (widget_) widget_->setWindowOpacity(alpha / 255.0);
}

void QtOverlaySurface::setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) {
    if (!widget_) return;
    const double ratio = widget_->ratio();
    QPainterPath path;
    // The corner ellipse is `ellipse` wide and high, so its radii are half that.
    path.addRoundedRect(QRectF(0.0, 0.0, right / ratio, bottom / ratio), ellipse / 2.0 / ratio,
                        ellipse / 2.0 / ratio);
    widget_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void QtOverlaySurface::place(const ScreenRect& bounds) {
    if (!widget_) return;
    widget_->setGeometry(logicalGeometry(bounds));
    placedBounds_ = bounds;
    placed_ = true;
    if (!widget_->isVisible()) widget_->show();
    widget_->raise();
}

QRect QtOverlaySurface::logicalGeometry(const ScreenRect& bounds) const {
    const double ratio = widget_->ratio();
    const auto logical = [ratio](std::int32_t pixels) {
        return static_cast<int>(std::lround(pixels / ratio));
    };
    return QRect(logical(bounds.left), logical(bounds.top), logical(bounds.width()),
                 logical(bounds.height()));
}

void QtOverlaySurface::paint(const DisplayList& list, double scale) {
    if (!widget_) return;
    widget_->setPicture(list, scale);
    widget_->update();
}

void QtOverlaySurface::hide() {
    if (widget_) widget_->hide();
}

void QtOverlaySurface::destroy() {
    widget_.reset();
    placed_ = false;
}

QWidget* QtOverlaySurface::widget() const noexcept {
    return widget_.get();
}

std::unique_ptr<OverlaySurface> createOverlaySurface() {
    // Made here, so that the calling thread becomes Qt's GUI thread; create() fails without it.
    ensureQtApplication();
    return std::make_unique<QtOverlaySurface>();
}

}  // namespace sound::platform
