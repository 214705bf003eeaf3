#pragma once

#include "app/studio/profile.h"
#include "app/ui/selectable_button.h"

namespace quorvane {

class PanelIconButton;

// One preset in the presets panel: its name (at most 155 px, cut with an ellipsis), a check mark
// while it is the live profile (then filled dark green in a green frame, the name in the accent
// colour), and for saved presets a small delete button. Pressing the entry emits clicked();
// pressing delete emits removeRequested().
class PresetEntry : public SelectableButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 36;
    static constexpr int kMaxNameWidth = 155;

    // saved: one of the user's presets, which may be deleted.
    PresetEntry(const Profile& preset, bool saved, QWidget* parent = nullptr);

    const Profile& preset() const { return preset_; }
    bool saved() const { return deleteButton_ != nullptr; }
    PanelIconButton* deleteButton() const { return deleteButton_; }
    // Compact: as wide as its content (the wrapping layout); otherwise it takes the full width.
    void setCompact(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void removeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Profile preset_;
    PanelIconButton* deleteButton_ = nullptr;  // owned by the widget; none for built-in presets
    bool compact_ = false;
};

}  // namespace quorvane
