/*
 * Builds the editor panel and keeps it in step with a SoundStudio. The slot selector, raw sound
 * chip, band grid, preamp, width and limiter send user changes straight to the studio. refresh()
 * pulls the live profile and the studio's state back into every control. The view selector picks
 * which studio view shows in a stacked stage: a user choice is remembered in selectedVisual_,
 * otherwise the studio's active state picks spectrum or equalizer. showView swaps the view widget
 * and fades the new one in over the old, which is deleted when the fade ends.
 */
#include "app/screens/studio/editor_panel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <cmath>

#include "app/core/text.h"
#include "app/screens/studio/band_grid.h"
#include "app/screens/studio/value_row.h"
#include "app/screens/studio/workspace_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/chip.h"
#include "app/ui/fading_label.h"
#include "app/ui/flow_row.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/range.h"
#include "app/ui/segmented_selector.h"
#include "app/ui/sound_text.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kWidthSteps = 34;  // 0.05 each, so 100 % and the presets' round widths are reachable
// The order matches the view selector's segments, so a segment index maps straight into this
// array. refresh() also casts StudioView to an int index, so the enum's values must follow the
// same order.
constexpr StudioView kViews[] = {StudioView::kEqualizer, StudioView::kSpectrum, StudioView::kStereo,
                                 StudioView::kRadar};

using quorvane::text;

QString preampText(double preamp) {
    return db(preamp) + QStringLiteral(" dB");
}

QString widthText(double width) {
    // For example, a width of 1.25 shows 125 followed by the percent text.
    return QString::number(std::lround(width * 100)) + text(texts::kPercent);
}

}  // namespace

EditorPanel::EditorPanel(SoundStudio& studio, QWidget* parent)
    : Panel(parent),
      studio_(studio),
      profileName_(
          new FadingLabel(themeFont(theme().bodyPointSize + 2, QFont::DemiBold), theme().accent)),
      slotSelector_(new SegmentedSelector({{text(texts::kSlotA)}, {text(texts::kSlotB)}})),
      rawSound_(new Chip(text(texts::kRawSound))),
      viewSelector_(new SegmentedSelector({{text(texts::kEqualizerView)},
                                           {text(texts::kSpectrumView)},
                                           {text(texts::kStereoView)},
                                           {text(texts::kRadarView), Glyph::kRadar}},
                                          this)),
      stage_(nullptr),
      bands_(new BandGrid(this)),
      preamp_(new Range(text(texts::kPreamp), kMinPreamp, kMaxPreamp)),
      width_(new Range(text(texts::kStereoWidth), kMinWidth, kMaxWidth, kWidthSteps)),
      limiter_(new Switch(text(texts::kPeakLimiter), text(texts::kPeakLimiterCeiling))),
      values_(new ValueRow(preamp_, width_, limiter_, this)) {
    const Theme& t = theme();
    setObjectName(QStringLiteral("editorPanel"));
    QVBoxLayout* column = content();
    column->setSpacing(16);

    // The header: the title and the live profile at the start, the slots and raw sound at the end.
    auto* header = new FlowRow(this);
    header->setSpread(true);
    header->setSpacing(16, 12);
    auto* titleBlock = new QWidget;
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto* title = new PlainTextLabel(text(texts::kDeskTitle), titleBlock);
    title->setObjectName(QStringLiteral("deskTitle"));
    title->setFont(themeFont(t.deskTitlePointSize, QFont::Black));
    titleColumn->addWidget(title);
    // Reparented into the title block, since it was created without a parent.
    profileName_->setParent(titleBlock);
    profileName_->setObjectName(QStringLiteral("profileName"));
    titleColumn->addWidget(profileName_);
    header->addWidget(titleBlock);

    auto* controls = new QWidget;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(10);
    slotSelector_->setParent(controls);
    slotSelector_->setObjectName(QStringLiteral("slots"));
    slotSelector_->setAccessibleName(QStringLiteral("A/B"));
    controlRow->addWidget(slotSelector_);
    rawSound_->setParent(controls);
    rawSound_->setObjectName(QStringLiteral("rawSound"));
    rawSound_->setToolTip(text(texts::kRawSoundShortcut));
    controlRow->addWidget(rawSound_);
    header->addWidget(controls);
    column->addWidget(header);

    // The view selector and the view.
    viewSelector_->setObjectName(QStringLiteral("views"));
    auto* selectorRow = new QHBoxLayout;
    selectorRow->addWidget(viewSelector_);
    selectorRow->addStretch(1);
    column->addLayout(selectorRow);
    auto* stage = new QWidget(this);
    stage_ = new QStackedLayout(stage);
    // StackAll keeps every stacked widget visible, so the outgoing view stays painted under the
    // one fading in.
    stage_->setStackingMode(QStackedLayout::StackAll);
    column->addWidget(stage);

    column->addWidget(bands_);
    column->addWidget(values_);
    preamp_->setObjectName(QStringLiteral("preamp"));
    width_->setObjectName(QStringLiteral("width"));
    limiter_->setObjectName(QStringLiteral("limiter"));

    connect(slotSelector_, &SegmentedSelector::chosen, this,
            [this](int index) { studio_.setUseB(index == 1); });
    connect(rawSound_, &Chip::clicked, this, [this](bool on) { studio_.setBypass(on); });
    connect(viewSelector_, &SegmentedSelector::chosen, this,
            [this](int index) { chooseView(kViews[index]); });
    connect(bands_, &BandGrid::bandMoved, this,
            [this](int band, double gain) { studio_.band(band, gain); });
    // Each moved value is applied as the live profile's withValues result carrying only that
    // value.
    connect(preamp_, &Range::moved, this, [this](double preamp) {
        studio_.apply(studio_.live().withValues({.preamp = preamp}));
    });
    connect(width_, &Range::moved, this,
            [this](double width) { studio_.apply(studio_.live().withValues({.width = width})); });
    connect(limiter_, &Switch::clicked, this,
            [this](bool on) { studio_.apply(studio_.live().withValues({.limiter = on})); });

    // showView gives the stage a widget first; refresh may then swap it for the spectrum view if
    // the studio is active, and since the panel is not yet visible that swap skips the fade.
    showView(StudioView::kEqualizer);
    refresh();
}

void EditorPanel::setAnimationDuration(int milliseconds) {
    // Negative durations clamp to 0, which showView treats as no fade.
    duration_ = std::max(0, milliseconds);
    profileName_->setAnimationDuration(duration_);
    limiter_->setAnimationDuration(duration_);
}

void EditorPanel::refresh() {
    const Profile& live = studio_.live();
    profileName_->setText(live.name());
    slotSelector_->setSelected(studio_.useB() ? 1 : 0);
    rawSound_->setChecked(studio_.bypass());

    // A user's choice sticks; with none, an active studio shows the spectrum and an idle one the
    // equalizer.
    const StudioView wanted =
        selectedVisual_.value_or(studio_.active() ? StudioView::kSpectrum : StudioView::kEqualizer);
    viewSelector_->setSelected(static_cast<int>(wanted));
    // Only a change of view rebuilds the view widget, so repeated refreshes keep the current one.
    if (wanted != shownView_) showView(wanted);

    bands_->setGains(live.gains());
    preamp_->setRealValue(live.preamp());
    preamp_->setValueText(preampText(live.preamp()));
    width_->setRealValue(live.width());
    width_->setValueText(widthText(live.width()));
    limiter_->setChecked(live.limiter());
}

void EditorPanel::chooseView(StudioView view) {
    // Set before refresh, so refresh selects and shows the chosen view.
    selectedVisual_ = view;
    refresh();
    const bool analysisWanted = view == StudioView::kSpectrum || view == StudioView::kStereo;
    // The first flag is true for every view but the equalizer; the second, also passed to
    // setAnalysis, only for spectrum and stereo.
    studio_.viewGameAudio(view != StudioView::kEqualizer, analysisWanted);
    studio_.setAnalysis(analysisWanted);
}

void EditorPanel::showView(StudioView view) {
    shownView_ = view;
    // A QPointer reads as null if the old view has already been deleted.
    QPointer<QWidget> previous = viewWidget_;
    // A view still fading out from an earlier switch goes now; only the last one fades.
    for (int i = stage_->count() - 1; i >= 0; --i) {
        QWidget* old = stage_->widget(i);
        // Deleting a widget takes it out of the stacked layout; walking from the end keeps the
        // remaining indices valid.
        if (old != previous) delete old;
    }
    // Made without a parent; adding it to the stage's layout reparents it to the stage.
    viewWidget_ = makeStudioView(view, studio_, duration_, nullptr);
    viewWidget_->setObjectName(QStringLiteral("view"));
    stage_->addWidget(viewWidget_);
    stage_->setCurrentWidget(viewWidget_);
    // The first view has nothing to fade from.
    if (!previous) return;
    // With a zero duration or a hidden panel there is no fade, and the old view is deleted at
    // once.
    if (duration_ == 0 || !isVisible()) {
        delete previous;
        return;
    }
    // The new view fades in over the old one, which goes when the fade ends.
    auto* effect = new QGraphicsOpacityEffect(viewWidget_);
    effect->setOpacity(0.0);
    viewWidget_->setGraphicsEffect(effect);
    // The animation is a child of the new view. If another switch comes mid-fade, that switch's
    // loop deletes the old view, and the animation dies with this view when it is replaced in
    // turn.
    auto* fade = new QPropertyAnimation(effect, "opacity", viewWidget_);
    fade->setDuration(duration_);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> shown = viewWidget_;
    // Both captures are QPointers, so a deleted target reads as null and delete does nothing.
    // Removing the effect afterwards lets the view paint without opacity.
    connect(fade, &QPropertyAnimation::finished, this, [previous, shown] {
        delete previous;
        if (shown) shown->setGraphicsEffect(nullptr);
    });
    // DeleteWhenStopped frees the animation once the fade finishes.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quorvane
