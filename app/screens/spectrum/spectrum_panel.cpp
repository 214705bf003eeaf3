/*
 * Builds the spectrum panel as a column: source label, legend row, bars, one label per slot, and a
 * message. The panel stays current by calling refresh once when built and again whenever the
 * studio's game frame, live spectrum or meter changes. refresh turns those sources into a
 * SpectrumReading and pushes its parts to the widgets. The bars decide for themselves whether to
 * glide or jump. Legend is a small painted widget showing a channel's colour dot and its name.
 */
#include "app/screens/spectrum/spectrum_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/text.h"
#include "app/screens/spectrum/spectrum_bars.h"
#include "app/screens/studio/panel_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/sound_colours.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kSmallPixels = 11;
constexpr int kMessagePixels = 12;
constexpr int kLegendDot = 7;

using quorvane::text;

// The pixel size overrides the theme's point size, while the theme still gives the family and
// weight.
QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = themeFont(theme().smallPointSize, weight);
    font.setPixelSize(pixels);
    return font;
}

// The label has no parent here; the layout it is added to reparents it to the panel.
QLabel* label(const QColor& ink, const QFont& font) {
    auto* label = new PlainTextLabel();
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

// A channel's colour dot and its name.
class Legend : public QWidget {
  public:
    // The name is painted rather than held in a child label, so it is also set as the accessible
    // name.
    Legend(const QColor& colour, const QString& name) : colour_(colour), name_(name) {
        setAccessibleName(name);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width is the 7 px dot, a 6 px gap and the name's width measured in the same font
    // paintEvent uses. The height is a fixed 18 px.
    QSize sizeHint() const override {
        return {kLegendDot + 6 + QFontMetrics(pixelFont(kSmallPixels)).horizontalAdvance(name_),
                18};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        // The dot is centred vertically: at a height of 18, its top is at 5.5.
        painter.drawEllipse(QRectF(0, (height() - kLegendDot) / 2.0, kLegendDot, kLegendDot));
        painter.setFont(pixelFont(kSmallPixels));
        painter.setPen(theme().secondaryText);
        painter.drawText(QRect(kLegendDot + 6, 0, width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name_);
    }

  private:
    QColor colour_;
    QString name_;
};

}  // namespace

SpectrumPanel::SpectrumPanel(SpectrumView view, SoundStudio& studio, int duration, QWidget* parent)
    : QWidget(parent), view_(view), studio_(studio) {
    const Theme& t = theme();
    const bool stereo = view == SpectrumView::kStereo;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);

    source_ = label(t.secondaryText, themeFont(t.bodyPointSize, QFont::DemiBold));
    source_->setObjectName(QStringLiteral("spectrumSource"));
    column->addWidget(source_);

    auto* legendRow = new QHBoxLayout();
    legendRow->setSpacing(14);
    // Only the spectrum view gets a left and right legend, because in the stereo view each colour
    // also stands for mid or side.
    if (!stereo) {
        legendRow->addWidget(new Legend(soundColours().leftChannel, text(texts::kLeft)));
        legendRow->addWidget(new Legend(soundColours().rightChannel, text(texts::kRight)));
    }
    legendRow->addStretch(1);
    auto* unit = label(t.secondaryText, pixelFont(kSmallPixels));
    unit->setText(text(stereo ? texts::kStereoUnit : texts::kSpectrumUnit));
    legendRow->addWidget(unit);
    column->addLayout(legendRow);

    bars_ = new SpectrumBars();
    // A duration of zero switches the glide off, so every new set jumps.
    bars_->setAnimated(duration > 0);
    column->addWidget(bars_);

    // One label per slot, each as wide as its slot so it stands under its bars.
    auto* labelRow = new QHBoxLayout();
    labelRow->setSpacing(0);
    // There are 4 slots in the stereo view and 10 in the spectrum view, matching the slot counts
    // in barRect.
    for (int i = 0; i < (stereo ? 4 : 10); ++i) {
        QLabel* slot = label(t.secondaryText, pixelFont(kSmallPixels));
        slot->setAlignment(Qt::AlignCenter);
        // The Ignored horizontal policy with stretch 1 makes every label equally wide whatever its
        // text. Each label then spans w / slots, like the bar slots above it.
        slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        labels_.append(slot);
        labelRow->addWidget(slot, 1);
    }
    column->addLayout(labelRow);

    message_ = label(t.secondaryText, pixelFont(kMessagePixels));
    message_->setObjectName(QStringLiteral("spectrumMessage"));
    message_->setLayoutDirection(Qt::RightToLeft);
    message_->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);

    // Any of the three sources changing rebuilds the whole reading.
    connect(&studio_.gameFrame(), &ObservableSignal::changed, this, &SpectrumPanel::refresh);
    connect(&studio_.liveSpectrum(), &ObservableSignal::changed, this, &SpectrumPanel::refresh);
    connect(&studio_.meter(), &ObservableSignal::changed, this, &SpectrumPanel::refresh);
    refresh();
}

void SpectrumPanel::refresh() {
    const Theme& t = theme();
    // studio_.active() is passed as the playing flag, which chooses between the idle and the
    // waiting messages.
    reading_ = spectrumReading(view_, studio_.gameFrame().value(), studio_.liveSpectrum().value(),
                               studio_.active());
    source_->setVisible(reading_.source.has_value());
    if (reading_.source) {
        source_->setText(*reading_.source);
        QPalette palette = source_->palette();
        // A game source is shown in the accent colour and the selected route in the secondary
        // colour.
        palette.setColor(QPalette::WindowText, reading_.sourceIsGame ? t.accent : t.secondaryText);
        source_->setPalette(palette);
    }
    bars_->setValues(view_, reading_.values);
    // labels.value(i) returns an empty string past the end of the reading's labels, so a missing
    // label blanks its slot instead of failing.
    for (int i = 0; i < labels_.size(); ++i) {
        // A left-to-right mark keeps a value's minus sign in front of its digits after a
        // Persian name.
        QString label = reading_.labels.value(i);
        labels_[i]->setText(label.replace(QStringLiteral(" · -"), QStringLiteral(" · \u200E-")));
    }
    // The message shows only while the reading has one, that is, while there is no data.
    message_->setVisible(reading_.message.has_value());
    if (reading_.message) message_->setText(*reading_.message);
}

}  // namespace quorvane
