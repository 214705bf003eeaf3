/*
 * Paints the equaliser's response widget. The rounded grid background comes from the cached layer
 * grid_. The curve computed by curve() is drawn over it with a gradient under it, and then the
 * frame goes on top. setGains() and setIntensity() store new values and repaint only on a change.
 * setGains() also rewrites the accessible description listing each band's gain. curve() is static
 * and depends only on its arguments, so its points can be computed without a widget.
 */
#include "app/ui/response_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/ui/sound_text.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr double kLowest = 31.0;      // Hz, the curve's left edge
constexpr double kHighest = 16000.0;  // Hz, the curve's right edge
// This is the bell's falloff per squared octave. At one octave from a band's centre the weight is
// about 0.074, and at half an octave about 0.52.
constexpr double kBellSharpness = 2.6;
constexpr double kScale = 34.0;           // dB of summed bells that would span the whole height
constexpr double kLimit = 0.44;           // the curve keeps to the middle 88 % of the height
constexpr qreal kStroke = 2.6;            // px
constexpr QRgb kFillTop = 0x5C36E77A;     // accent at 36 % opacity
constexpr QRgb kFillBottom = 0x0636E77A;  // accent at 2 % opacity

// The same rounded shape clips the grid when it is built and the curve when it is painted.
QPainterPath roundedArea(QSize size) {
    QPainterPath area;
    area.addRoundedRect(QRectF(QPointF(0, 0), size), theme().responseCornerRadius,
                        theme().responseCornerRadius);
    return area;
}

// The page background inside the rounded corners with a grid of 10 × 4 cells.
void paintGrid(QPainter& painter, QSize size) {
    const Theme& t = theme();
    const QRectF area(QPointF(0, 0), size);
    const qreal w = area.width();
    const qreal h = area.height();
    // The fill and the lines are clipped to the rounded shape, so nothing shows beyond the
    // corners.
    painter.setClipPath(roundedArea(size));
    painter.fillRect(area, t.pageBackground);
    painter.setPen(QPen(t.border, 1));
    for (int i = 1; i <= 9; ++i) {
        // Each line lies on a whole pixel plus 0.5, so its 1-px pen covers exactly one pixel. For
        // example, a 480-px width gives vertical lines at 48.5, 96.5 and so on; the 9 vertical and
        // 3 horizontal lines make 10 × 4 cells.
        const qreal x = std::round(i * w / 10) + 0.5;
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    for (int i = 1; i <= 3; ++i) {
        const qreal y = std::round(i * h / 4) + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }
}

}  // namespace

// paintGrid is handed to the cached layer as the function that draws its contents.
ResponsePainter::ResponsePainter(QWidget* parent) : QWidget(parent), grid_(paintGrid) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(theme().responseHeight);
}

void ResponsePainter::setGains(const Gains& gains) {
    if (gains == gains_) return;
    gains_ = gains;
    QStringList bands;
    for (std::size_t band = 0; band < gains.size(); ++band) {
        // Each band reads as its label, " Hz ", the formatted gain and " dB", and the bands are
        // joined by commas.
        bands << bandLabel(static_cast<int>(band)) + QStringLiteral(" Hz ") + db(gains[band]) +
                     QStringLiteral(" dB");
    }
    setAccessibleDescription(bands.join(QStringLiteral(", ")));
    update();
}

void ResponsePainter::setIntensity(double intensity) {
    // The value is clamped before it is compared, so an out-of-range value equal to the stored one
    // after clamping causes no repaint.
    intensity = std::clamp(intensity, 0.0, 1.0);
    if (intensity == intensity_) return;
    intensity_ = intensity;
    update();
}

std::array<QPointF, ResponsePainter::kPointCount> ResponsePainter::curve(const Gains& gains,
                                                                         double intensity,
                                                                         QSizeF size) {
    std::array<QPointF, kPointCount> points;
    for (int i = 0; i < kPointCount; ++i) {
        const double t = i / static_cast<double>(kPointCount - 1);
        // The point's frequency is spaced evenly on a log scale. For example, point 60 (t = 0.5)
        // is √(31 × 16000), about 704 Hz.
        const double frequency = kLowest * std::pow(kHighest / kLowest, t);
        double sum = 0.0;
        for (std::size_t band = 0; band < gains.size(); ++band) {
            const double octaves = std::log2(frequency / kBandCentres[band]);
            sum += gains[band] * std::exp(-kBellSharpness * octaves * octaves);
        }
        // For example, a single +6 dB band at its own centre, with intensity 1 and all other gains
        // 0, gives v = 6/34 ≈ 0.18 and y ≈ 0.32 H. Sums beyond about ±15 dB hit the clamp. With
        // intensity 0, v is 0 and every point lies on the middle line.
        const double v = std::clamp(sum * intensity / kScale, -kLimit, kLimit);
        points[static_cast<std::size_t>(i)] = QPointF(t * size.width(), (0.5 - v) * size.height());
    }
    return points;
}

QSize ResponsePainter::sizeHint() const {
    return {480, theme().responseHeight};
}

void ResponsePainter::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    // The cached background goes down first; everything after this is drawn over it.
    grid_.paint(painter, size());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const qreal w = area.width();
    const qreal h = area.height();
    // The curve and its fill are clipped to the rounded shape, so the fill's bottom corners follow
    // the rounding.
    painter.setClipPath(roundedArea(size()));

    const auto points = curve(gains_, intensity_, area.size());
    QPainterPath line;
    line.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);

    QPainterPath fill = line;
    // The last point lies at x = w, so the fill drops straight down from the curve's end. The fill
    // then runs along the bottom edge and closes back to the curve's start.
    fill.lineTo(w, h);
    fill.lineTo(0, h);
    fill.closeSubpath();
    // The gradient runs over the full height from top to bottom. Where the curve dips, the fill
    // starts lower down and so shows only the fainter part.
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, QColor::fromRgba(kFillTop));
    gradient.setColorAt(1, QColor::fromRgba(kFillBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(fill);

    painter.setPen(QPen(t.accent, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    // A soft frame keeps the rounded edge crisp against the panel. It stays out of the cached
    // layer: drawn over the curve's edge, it must blend with what lies under it.
    painter.setClipping(false);
    // Clipping is switched off so the 1-px frame, inset half a pixel, is drawn in full along the
    // rounded edge.
    painter.setPen(QPen(t.border, 1));
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), t.responseCornerRadius,
                            t.responseCornerRadius);
}

}  // namespace quorvane
