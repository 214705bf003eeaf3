/*
 * Builds the workspace's transport column and keeps it in step with the SoundStudio controller.
 * The column holds the level strip, a wrapping row of three buttons, a collapsible slot for the
 * routing panel and an error line. The meter's changed signal feeds only the level strip, through
 * showMeter; the owner calls refresh to show everything else again. routingOpen_ records the
 * page's decision, and the route button's check is made to mirror it. The slot's height follows
 * openness_, which slide_ moves through fitSlot.
 */
#include "app/screens/studio/transport_panel.h"

#include <QVBoxLayout>

#include "app/core/text.h"
#include "app/screens/studio/workspace_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/flow_row.h"
#include "app/ui/motion.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/signal.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kSlotGap = 14;  // above the routing panel while open

using quorvane::text;

}  // namespace

TransportPanel::TransportPanel(SoundStudio& studio, QWidget* parent)
    : Panel(parent),
      studio_(studio),
      signal_(new Signal(this)),
      play_(new TextButton(TextButton::Kind::kPrimary, Glyph::kPlay, text(texts::kHearSample))),
      wav_(new TextButton(TextButton::Kind::kPlain, Glyph::kFolder, text(texts::kOpenWav))),
      route_(
          new TextButton(TextButton::Kind::kPlain, Glyph::kRoute, text(texts::kWindowsSoundPath))),
      slot_(new QWidget(this)),
      error_(new PlainTextLabel(QString(), this)) {
    setObjectName(QStringLiteral("transportPanel"));
    QVBoxLayout* column = content();
    column->setSpacing(14);
    signal_->setObjectName(QStringLiteral("levelStrip"));
    column->addWidget(signal_);

    auto* buttons = new FlowRow(this);
    buttons->setSpacing(10, 10);
    play_->setObjectName(QStringLiteral("play"));
    wav_->setObjectName(QStringLiteral("openWav"));
    route_->setObjectName(QStringLiteral("routing"));
    route_->setCheckable(true);
    route_->setOpensPanel(true);
    for (TextButton* button : {play_, wav_, route_})
        buttons->addWidget(button);
    column->addWidget(buttons);

    slot_->setObjectName(QStringLiteral("routingSlot"));
    auto* slotColumn = new QVBoxLayout(slot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    // Starts collapsed, with zero height and hidden, matching openness_ 0 until
    // setRoutingOpen(true) grows it.
    slot_->setMaximumHeight(0);
    slot_->hide();
    column->addWidget(slot_);

    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    QPalette errorInk = error_->palette();
    errorInk.setColor(QPalette::WindowText, theme().errorText);
    error_->setPalette(errorInk);
    error_->hide();
    column->addWidget(error_);

    // The animation reports every intermediate openness, and fitSlot applies each one so the
    // slot's height follows frame by frame.
    slide_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fitSlot(value.toReal()); });

    connect(play_, &QAbstractButton::clicked, this, [this] {
        // While the studio is starting, refresh disables this button, so a second start cannot be
        // asked for during the start.
        if (studio_.active()) {
            studio_.stop();
        } else {
            studio_.play(SoundStudio::PlayMode::kDemo);
        }
    });
    connect(wav_, &QAbstractButton::clicked, this,
            [this] { studio_.play(SoundStudio::PlayMode::kFile); });
    // A click and an assistive technology's press both flip the check; only the page's
    // decision (setRoutingOpen) may keep it, so the flip is undone and passed on as a request.
    connect(route_, &QAbstractButton::toggled, this, [this](bool checked) {
        // The toggled signals raised by setChecked here, in refresh and in setRoutingOpen already
        // equal routingOpen_, so they return without emitting.
        if (checked == routingOpen_) return;
        route_->setChecked(routingOpen_);
        emit routingToggled();
    });
    connect(&studio_.meter(), &ObservableSignal::changed, this, &TransportPanel::showMeter);
    // Both run once so the panel shows the current state before the first notification arrives.
    showMeter();
    refresh();
}

void TransportPanel::setAnimationDuration(int milliseconds) {
    // Negative durations clamp to 0. The value is kept for the next slide and also passed to the
    // level strip.
    duration_ = std::max(0, milliseconds);
    signal_->setAnimationDuration(duration_);
}

void TransportPanel::refresh() {
    const bool active = studio_.active();
    const bool starting = studio_.starting();
    if (active) {
        play_->setFace(Glyph::kStop, text(texts::kStop));
        play_->setEnabled(true);
    } else {
        play_->setFace(Glyph::kPlay, text(texts::kHearSample));
        play_->setEnabled(!starting);
    }
    wav_->setEnabled(!active && !starting);
    route_->setChecked(routingOpen_);

    // With no source label, the strip falls back to the ready-to-play text.
    signal_->setSourceLabel(studio_.sourceLabel().value_or(text(texts::kReadyToPlay)));
    const std::optional<QString>& error = studio_.error();
    error_->setText(error.value_or(QString()));
    // An error that is present but empty is hidden, the same as no error.
    error_->setVisible(error.has_value() && !error->isEmpty());
}

void TransportPanel::showMeter() {
    const MeterReading& reading = studio_.meter().value();
    signal_->setReading(reading.active, reading.peak, reading.reduction);
}

void TransportPanel::setRoutingPanel(QWidget* panel) {
    // Passing the current panel again does nothing. Otherwise the earlier panel is deleted;
    // QPointer has made it null if it was already destroyed. A null argument just leaves the slot
    // empty.
    if (routingPanel_ == panel) return;
    delete routingPanel_;
    routingPanel_ = panel;
    if (!panel) return;
    panel->setParent(slot_);
    static_cast<QVBoxLayout*>(slot_->layout())->addWidget(panel);
    // The top gap is added only once a panel exists. fitSlot then sizes the slot to the current
    // openness, so a panel set while open shows at full height.
    slot_->layout()->setContentsMargins(0, kSlotGap, 0, 0);
    fitSlot(openness_);
}

void TransportPanel::setRoutingOpen(bool open) {
    // A repeated request is ignored, so a slide already heading there is not restarted.
    if (open == routingOpen_) return;
    routingOpen_ = open;
    route_->setChecked(open);
    // duration_ is applied here, before each slide begins.
    slide_.setDuration(duration_);
    animateTo(slide_, *this, openness_, open ? 1.0 : 0.0,
              [this](qreal openness) { fitSlot(openness); });
}

void TransportPanel::fitSlot(qreal openness) {
    openness_ = openness;
    // The cap comes from the layout's hint. For example, a hint of 200 at openness 0.5 gives a
    // maximum height of 100.
    const int full = slot_->layout()->sizeHint().height();
    slot_->setMaximumHeight(qRound(full * openness));
    // Hidden at exactly 0, so the column gives no room or spacing to an empty slot.
    slot_->setVisible(openness > 0);
    // Once fully open the cap is lifted, so the panel can grow if its content later needs more
    // than the hint measured.
    if (openness >= 1.0) slot_->setMaximumHeight(QWIDGETSIZE_MAX);
}

}  // namespace quorvane
