/*
 * Builds the right-to-left game radar panel and keeps it in step with the controller. The
 * constructor lays out the disc, the fact lines, the height badges and the overlay controls. It
 * wires their signals, then calls showFrame and showOverlay once, so the first view matches the
 * controller before any signal fires. showFrame runs on every change of the studio's game frame
 * and hands that frame to the disc and to the radarStatusLine, dominantLine, footstepLine and
 * aboveBadge helpers. showOverlay runs on each stateChanged and writes the overlay preferences
 * back into the switch, corner box and opacity range. User edits reach configureGameRadar with
 * std::nullopt for every argument they leave alone.
 */
#include "app/screens/game_radar/game_radar_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/text.h"
#include "app/screens/game_radar/height_badge.h"
#include "app/screens/game_radar/radar_disc.h"
#include "app/screens/game_radar/radar_reading.h"
#include "app/screens/game_radar/radar_setup_dialog.h"
#include "app/screens/studio/panel_texts.h"
#include "app/studio/settings_file.h"
#include "app/studio/sound_studio.h"
#include "app/ui/combo_box.h"
#include "app/ui/divider.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/range.h"
#include "app/ui/sound_colours.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kOpacitySteps = 15;  // 0.05 each from 25 % to 100 %
constexpr qreal kTitlePointSize = 14;
constexpr int kCornerIcon = 16;

using quorvane::text;

// Changes only the WindowText role on a copy of the widget's palette and assigns it back, so the
// widget's other colours stay as they were.
void paint(QWidget* widget, const QColor& ink) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    widget->setPalette(palette);
}

// Makes a wrapping label in the theme font and ink. The caller adds it to a layout, which gives it
// a parent. AlignAbsolute keeps Qt from mirroring AlignRight to the left under the panel's
// right-to-left direction.
QLabel* line(const QColor& ink, qreal pointSize, QFont::Weight weight = QFont::Normal) {
    auto* label = new PlainTextLabel();
    label->setFont(themeFont(pointSize, weight));
    label->setWordWrap(true);
    // Lines read from the right even when they hold only Latin text (a game's name).
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    paint(label, ink);
    return label;
}

}  // namespace

GameRadarPanel::GameRadarPanel(SoundStudio& studio, QWidget* parent)
    : QWidget(parent), studio_(studio) {
    const Theme& t = theme();
    // Children inherit this direction, so the first widget in each row (the disc, the badge
    // stretch's start) sits on the right.
    setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);

    // The disc beside what it hears.
    auto* reading = new QHBoxLayout();
    reading->setSpacing(18);
    disc_ = new RadarDisc();
    disc_->setAccessibleName(text(texts::kGameSoundRadar));
    // Top alignment keeps the fixed-size disc at the top of the row while the fact column grows
    // taller with wrapped lines.
    reading->addWidget(disc_, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout();
    facts->setSpacing(6);
    title_ = line(t.text, kTitlePointSize, QFont::Bold);
    title_->setObjectName(QStringLiteral("radarTitle"));
    status_ = line(t.secondaryText, t.bodyPointSize);
    status_->setObjectName(QStringLiteral("radarStatus"));
    setUp_ =
        new TextButton(TextButton::Kind::kPlain, Glyph::kRadar, text(texts::kSetUpEightDirections));
    setUp_->setObjectName(QStringLiteral("radarSetUp"));
    // The accent and step colours match the colours the disc uses for the strongest direction and
    // the footstep, so line and spoke read as one.
    dominant_ = line(t.accent, t.bodyPointSize, QFont::DemiBold);
    dominant_->setObjectName(QStringLiteral("radarDominant"));
    footstep_ = line(soundColours().step, t.bodyPointSize, QFont::DemiBold);
    footstep_->setObjectName(QStringLiteral("radarFootstep"));
    above_ = new HeightBadge(Glyph::kArrowUp);
    above_->setObjectName(QStringLiteral("aboveBadge"));
    // Only the above badge is stored and refreshed by showFrame. This one is set once here and
    // keeps its inactive no-data state for the panel's life.
    auto* below = new HeightBadge(Glyph::kArrowDown);
    below->setObjectName(QStringLiteral("belowBadge"));
    below->setState(false, text(texts::kBelowNoData));
    auto* badges = new QHBoxLayout();
    badges->setSpacing(6);
    badges->addWidget(above_);
    badges->addWidget(below);
    // The stretch after both badges pushes them to the row's start, which is the right side here.
    badges->addStretch(1);
    facts->addWidget(title_);
    facts->addWidget(status_);
    facts->addWidget(setUp_, 0, Qt::AlignRight);
    facts->addWidget(dominant_);
    facts->addWidget(footstep_);
    facts->addLayout(badges);
    facts->addStretch(1);
    // Stretch factor 1 gives the fact column all width the disc leaves over.
    reading->addLayout(facts, 1);
    column->addLayout(reading);

    // The overlay over the game.
    column->addWidget(new Divider());
    overlay_ = new Switch(text(texts::kShowRadarOverGame), text(texts::kOverlayModes));
    overlay_->setObjectName(QStringLiteral("radarOverlay"));
    column->addWidget(overlay_);
    // The corner row and the opacity range share one container, so showOverlay can hide or show
    // both with a single setVisible.
    overlayControls_ = new QWidget();
    auto* controls = new QVBoxLayout(overlayControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    auto* cornerRow = new QHBoxLayout();
    cornerRow->setSpacing(8);
    auto* cornerIcon = new PlainTextLabel();
    // The pixmap is made once at the device pixel ratio of construction time and is not redrawn
    // later.
    cornerIcon->setPixmap(
        glyphPixmap(Glyph::kMove, kCornerIcon, t.secondaryText, devicePixelRatioF()));
    auto* cornerLabel = line(t.text, t.bodyPointSize, QFont::Medium);
    cornerLabel->setText(text(texts::kScreenCorner));
    cornerLabel->setWordWrap(false);
    corner_ = new ComboBox();
    corner_->setObjectName(QStringLiteral("radarCorner"));
    corner_->setAccessibleName(text(texts::kScreenCorner));
    // The combo index is used directly as the corner number in both directions (configureGameRadar
    // here, setCurrentIndex from gameCorner), so item order must follow kCornerNames.
    for (const char* name : texts::kCornerNames)
        corner_->addItem(text(name));
    // The buddy lets the label's mnemonic move focus to the combo box.
    cornerLabel->setBuddy(corner_);
    cornerRow->addWidget(cornerIcon);
    cornerRow->addWidget(cornerLabel);
    cornerRow->addStretch(1);
    cornerRow->addWidget(corner_);
    controls->addLayout(cornerRow);
    opacity_ = new Range(text(texts::kOpacity), kMinGameOpacity, kMaxGameOpacity, kOpacitySteps);
    opacity_->setObjectName(QStringLiteral("radarOpacity"));
    controls->addWidget(opacity_);
    column->addWidget(overlayControls_);

    auto* note = line(t.secondaryText, t.smallPointSize);
    note->setText(text(texts::kRadarSourceNote));
    column->addWidget(note);

    connect(setUp_, &QAbstractButton::clicked, this, &GameRadarPanel::openSetUp);
    // A click and an assistive technology's toggle action both flip the switch; showing the
    // controller's value flips it back to what it already holds, which asks for nothing.
    connect(overlay_, &QAbstractButton::toggled, this, [this](bool on) {
        // Only the overlay argument is given; the corner and opacity keep their defaults in
        // configureGameRadar.
        if (on != studio_.gameOverlay()) studio_.configureGameRadar(on);
    });
    // activated fires only on a user choice, not on setCurrentIndex, so showOverlay writing the
    // controller's corner back sends nothing.
    connect(corner_, &QComboBox::activated, this,
            [this](int index) { studio_.configureGameRadar(std::nullopt, index); });
    connect(opacity_, &SteppedSlider::moved, this, [this](double value) {
        // The value text follows the slider at once, before the controller reports back through
        // stateChanged.
        opacity_->setValueText(percentText(value));
        studio_.configureGameRadar(std::nullopt, std::nullopt, value);
    });
    // Every new frame from the controller repaints the disc and rewrites the lines.
    connect(&studio_.gameFrame(), &ObservableSignal::changed, this, &GameRadarPanel::showFrame);
    connect(&studio_, &SoundStudio::stateChanged, this, &GameRadarPanel::showOverlay);
    // Sync once now, because neither signal has fired yet for the state the controller already
    // holds.
    showFrame();
    showOverlay();
}

QString GameRadarPanel::percentText(double opacity) {
    // std::lround rounds to the nearest whole percent: 0.82 × 100 is 82.000…01, which gives "82",
    // and 0.3 gives "30".
    return QString::number(std::lround(opacity * 100)) + text(texts::kPercentSign);
}

void GameRadarPanel::showFrame() {
    // The reference points into the observable's held value and is used only within this call.
    const std::optional<GameSoundFrame>& frame = studio_.gameFrame().value();
    disc_->setFrame(frame);
    // With no frame the title falls back to the radar's own name.
    title_->setText(frame ? frame->game : text(texts::kGameSoundRadar));
    status_->setText(radarStatusLine(frame));
    setUp_->setVisible(offersSetUp(frame));
    dominant_->setText(dominantLine(frame));
    // Set after dominant_ so the disc's description carries the line just written.
    disc_->setAccessibleDescription(dominant_->text());
    const std::optional<QString> footstep = footstepLine(frame);
    footstep_->setVisible(footstep.has_value());
    // The text is only replaced when a footstep line exists. A hidden label keeps its last text.
    if (footstep) footstep_->setText(*footstep);
    const AboveBadge badge = aboveBadge(frame);
    above_->setState(badge.active, badge.text);
}

void GameRadarPanel::showOverlay() {
    // Setting the switch to the controller's value may emit toggled. The lambda in the constructor
    // compares against gameOverlay and then sends nothing.
    overlay_->setChecked(studio_.gameOverlay());
    overlayControls_->setVisible(studio_.gameOverlay());
    corner_->setCurrentIndex(studio_.gameCorner());
    opacity_->setRealValue(studio_.gameOpacity());
    // Written here too, since setRealValue alone does not set the percent text the user sees.
    opacity_->setValueText(percentText(studio_.gameOpacity()));
}

void GameRadarPanel::openSetUp() {
    // Parented to the panel, so the dialog inherits its right-to-left direction and is found among
    // its children. WA_DeleteOnClose frees it once closed. open() shows it window-modal and
    // returns at once.
    auto* dialog = new RadarSetupDialog(studio_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace quorvane
