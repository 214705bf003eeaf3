#pragma once

#include <QPointer>
#include <optional>

#include "app/screens/studio/studio_view.h"
#include "app/ui/panel.h"

class QStackedLayout;

namespace quorvane {

class BandGrid;
class Chip;
class FadingLabel;
class Range;
class SegmentedSelector;
class SoundStudio;
class Switch;
class ValueRow;

// The workspace's editor: the title with the live profile's name (cross-fading when it changes),
// the A/B slot selector and the raw-sound chip; the view selector and the view it shows; the ten
// band tiles; the preamp, the stereo width and the limiter. Every control acts on the controller;
// refresh() shows the controller's state again (the workspace calls it on every notification).
//
// The view shown is the one the user chose, or while none was chosen the live spectrum while
// audio plays and the response curve while it does not. Views cross-fade over the animation
// duration. studio must outlive the panel.
class EditorPanel : public Panel {
    Q_OBJECT
  public:
    explicit EditorPanel(SoundStudio& studio, QWidget* parent = nullptr);

    // The page's animation duration (ms; 0 for reduced motion).
    void setAnimationDuration(int milliseconds);
    void refresh();

    // The view the user chose; none while the choice is automatic.
    std::optional<StudioView> selectedVisual() const { return selectedVisual_; }
    StudioView shownView() const { return shownView_; }
    QWidget* shownViewWidget() const { return viewWidget_; }

    SegmentedSelector* slotSelector() const { return slotSelector_; }
    Chip* rawSoundChip() const { return rawSound_; }
    SegmentedSelector* viewSelector() const { return viewSelector_; }
    FadingLabel* profileName() const { return profileName_; }
    BandGrid* bandGrid() const { return bands_; }
    Range* preamp() const { return preamp_; }
    Range* width() const { return width_; }
    Switch* limiter() const { return limiter_; }
    ValueRow* valueRow() const { return values_; }

  private:
    void chooseView(StudioView view);
    void showView(StudioView view);

    SoundStudio& studio_;
    int duration_ = 0;
    std::optional<StudioView> selectedVisual_;
    StudioView shownView_ = StudioView::kEqualizer;

    // All owned by the widget.
    FadingLabel* profileName_;
    SegmentedSelector* slotSelector_;
    Chip* rawSound_;
    SegmentedSelector* viewSelector_;
    QStackedLayout* stage_;
    QPointer<QWidget> viewWidget_;
    BandGrid* bands_;
    Range* preamp_;
    Range* width_;
    Switch* limiter_;
    ValueRow* values_;
};

}  // namespace quorvane
