/*
 * Builds a row of checkable, mutually exclusive painted buttons inside a fixed-size rounded track,
 * and places the track in a scroll area with both scroll bars off. The selector filters every
 * button's events and the viewport's wheel events. Wheel turns scroll the row, arrow, Home and End
 * keys move the focus between segments, and a segment that takes the focus is scrolled into view.
 * Clicks and accessibility toggles both end in choose(), which emits chosen() only for a new
 * index. An overlay raised over the scroll area fades each edge that has more row beyond it.
 */
#include "app/ui/segmented_selector.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/ui/focus_ring.h"
#include "app/ui/painted_button.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kInset = 4;     // between the track's edge and the segments
constexpr int kPadding = 16;  // each side of a segment's label
constexpr int kGlyph = 16;
constexpr int kGap = 7;  // between a glyph and its label

// One segment: the selected one filled in the accent colour.
class SegmentButton final : public PaintedButton {
  public:
    SegmentButton(const SegmentedSelector::Segment& segment, QWidget* parent)
        : PaintedButton(parent), glyph_(segment.glyph) {
        setText(segment.text);
        setCheckable(true);
        // All segments share the track as parent, so checking one unchecks the others without a
        // button group.
        setAutoExclusive(true);
        setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Example: a 40-px label with a glyph gives 2·16 + 40 + 16 + 7 = 95 px. The height leaves
        // the inset above and below, so the track comes out at the theme's control height.
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        return {2 * kPadding + textWidth + (glyph_ ? kGlyph + kGap : 0),
                theme().controlHeight - 2 * kInset};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The fill's corner is smaller than the track's by the inset, so the two corners stay
        // concentric.
        const qreal radius = t.controlCornerRadius - kInset;
        QColor ink = t.secondaryText;
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.accent);
            painter.drawRoundedRect(box, radius, radius);
            ink = t.pageBackground;
        } else if (hovered() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.hoverFill);
            painter.drawRoundedRect(box, radius, radius);
            ink = t.text;
        }
        // A disabled segment takes the border colour over any state, checked included.
        if (!isEnabled()) ink = t.border;
        if (focusRingShown()) paintFocusRing(painter, box.adjusted(1, 1, -1, -1), radius - 1);

        const int textWidth = painter.fontMetrics().horizontalAdvance(text());
        const qreal contentWidth = textWidth + (glyph_ ? kGlyph + kGap : 0);
        // The glyph and the label are centred together as one block, and the label's box starts
        // after the glyph and its gap.
        const qreal left = (width() - contentWidth) / 2.0;
        qreal textLeft = left;
        if (glyph_) {
            paintGlyph(painter, *glyph_, QRectF(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph),
                       ink);
            textLeft = left + kGlyph + kGap;
        }
        painter.setFont(font());
        painter.setPen(ink);
        drawParagraph(painter, QRectF(textLeft, 0, textWidth + 1, height()), Qt::AlignCenter,
                      text());
    }

  private:
    std::optional<Glyph> glyph_;
};

// Fades the row's clipped edges into the panel, so a row that scrolls shows that it does. Lies
// over the scroll area and lets every event through.
class EdgeFade final : public QWidget {
  public:
    EdgeFade(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Repaints on every scroll and whenever the scroll range changes, such as after a resize.
        connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                qOverload<>(&QWidget::update));
        connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QScrollBar* bar = scroll_->horizontalScrollBar();
        // A maximum of 0 means the whole row fits, so neither edge fades.
        if (bar->maximum() == 0) return;
        constexpr int kFade = 28;
        QPainter painter(this);
        const QColor surface = theme().panelSurface;
        QColor clear = surface;
        clear.setAlpha(0);
        // The left edge fades only once the row is scrolled away from its start.
        if (bar->value() > 0) {
            QLinearGradient left(0, 0, kFade, 0);
            left.setColorAt(0, surface);
            left.setColorAt(1, clear);
            painter.fillRect(QRect(0, 0, kFade, height()), left);
        }
        // The right edge fades until the row is scrolled to its end.
        if (bar->value() < bar->maximum()) {
            QLinearGradient right(width() - kFade, 0, width(), 0);
            right.setColorAt(0, clear);
            right.setColorAt(1, surface);
            painter.fillRect(QRect(width() - kFade, 0, kFade, height()), right);
        }
    }

  private:
    QScrollArea* scroll_;
};

// The rounded well the segments sit in.
class Track final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.border, 1));
        painter.setBrush(t.pageBackground);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                t.controlCornerRadius, t.controlCornerRadius);
    }
};

}  // namespace

SegmentedSelector::SegmentedSelector(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), track_(new Track) {
    auto* row = new QHBoxLayout(track_);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(2);
    for (int index = 0; index < segments.size(); ++index) {
        auto* button = new SegmentButton(segments[index], track_);
        row->addWidget(button);
        buttons_.append(button);
        button->installEventFilter(this);
        // A click on the already selected segment also calls choose(), which keeps it checked and
        // emits nothing.
        connect(button, &QAbstractButton::clicked, this, [this, index] { choose(index); });
        // Assistive technology toggles a segment rather than clicking it.
        connect(button, &QAbstractButton::toggled, this, [this, index](bool checked) {
            // Unchecking toggles are ignored. After setSelected(), selected_ already matches, so
            // nothing is emitted. A click's choose() re-enters here through setChecked(); the
            // inner call emits chosen() once, and the outer call then finds the index selected and
            // returns.
            if (checked && index != selected_) choose(index);
        });
    }
    // The track is fixed at its layout's preferred size and never shrinks with the widget. A
    // narrower widget shows only part of it.
    track_->setFixedSize(track_->sizeHint());

    scroll_->setWidget(track_);
    track_->setAutoFillBackground(false);  // setWidget turned it on; the corners stay see-through
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the track at its own fixed size rather than stretching it to the viewport.
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // Wheel events arrive at the viewport rather than the track, so the filter watches the
    // viewport.
    scroll_->viewport()->installEventFilter(this);
    auto* column = new QHBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The selector's height follows the track's, which is the theme's control height.
    setFixedHeight(track_->height());
    // The overlay is made after the scroll area and raised so it paints on top. resizeEvent keeps
    // it covering the whole widget.
    fade_ = new EdgeFade(scroll_, this);
    fade_->raise();
}

void SegmentedSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fade_->setGeometry(rect());
}

void SegmentedSelector::setSelected(int index) {
    // Out-of-range indexes and the current index are ignored. selected_ is set before checking the
    // button, so the toggled handler finds it equal and emits nothing.
    if (index == selected_ || index < 0 || index >= count()) return;
    selected_ = index;
    buttons_[index]->setChecked(true);
}

QSize SegmentedSelector::sizeHint() const {
    return track_->size();
}

QSize SegmentedSelector::minimumSizeHint() const {
    // The widget can shrink to 120 px, or to the track's width if that is smaller; the rest is
    // reached by scrolling.
    return {std::min(track_->width(), 120), track_->height()};
}

void SegmentedSelector::choose(int index) {
    buttons_[index]->setChecked(true);
    if (index == selected_) return;
    selected_ = index;
    emit chosen(index);
}

void SegmentedSelector::focusSegment(int index) {
    // Indexes past either end do nothing, so the arrows stop at the first and last segment.
    if (index < 0 || index >= count()) return;
    buttons_[index]->setFocus(Qt::TabFocusReason);
}

bool SegmentedSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        // The row only scrolls sideways; a vertical wheel moves it too.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A horizontal delta is used when there is one. A vertical notch of +120 moves the row 60
        // px towards its start.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        // With nothing to scroll, the event is not consumed and goes on to its normal handling.
        if (bar->maximum() == 0) return false;
        bar->setValue(bar->value() - step / 2);
        return true;
    }
    // Objects that are not segments, including the viewport's other events, give -1 and pass
    // through.
    const int index = buttons_.indexOf(static_cast<QAbstractButton*>(watched));
    if (index < 0) return false;
    if (event->type() == QEvent::FocusIn) {
        // Keeps an 8-px horizontal margin around the focused segment as it comes into view.
        scroll_->ensureWidgetVisible(buttons_[index], 8, 0);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // In right-to-left layouts the segments run from right to left. With rtl true,
            // Key_Right gives forward false and moves back.
            const bool forward = (key == Qt::Key_Right) != rtl;
            focusSegment(index + (forward ? 1 : -1));
            // Arrows are consumed even at the ends, so the button does not handle them as well.
            return true;
        }
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            focusSegment(key == Qt::Key_Home ? 0 : count() - 1);
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
