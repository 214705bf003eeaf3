#pragma once

#include <QList>
#include <optional>
#include <vector>

#include "app/studio/profile.h"
#include "app/ui/panel.h"

namespace quorvane {

class ArrangedArea;
class PresetEntry;
class SoundStudio;

// The presets panel: a header with the save button, the six built-in presets, and below a divider
// the user's saved presets, oldest first. Pressing a preset applies it to the live slot; a preset
// is marked current when its name is the live slot's; saved presets carry a delete button. In the
// list layout (the wide page's side column) each preset takes a full-width line; in the wrapping
// layout (above the workspace of a narrow page) compact entries wrap. Rebuilt from the controller
// on every notification.
class PresetsPanel : public Panel {
    Q_OBJECT
  public:
    enum class Layout { kList, kWrap };

    // studio must outlive the panel. duration: the page's animation duration (ms).
    PresetsPanel(SoundStudio& studio, int duration, QWidget* parent = nullptr);

    void setLayoutKind(Layout layout);
    Layout layoutKind() const { return layout_; }
    const QList<PresetEntry*>& entries() const { return entries_; }
    // The divider between the built-in and the saved presets shows.
    bool dividerShown() const;

    // Opens the save dialog; its text goes to the controller's saveProfile.
    void openSaveDialog();

  private:
    // Makes the entries again when the saved presets changed, and marks the current ones.
    void refresh();
    // Places the entries and the divider for the width; with place false only measures. Returns
    // the height the entries take.
    int arrange(int width, bool place) const;

    SoundStudio& studio_;
    Layout layout_ = Layout::kList;
    int duration_;
    ArrangedArea* entriesBox_;  // the widgets are owned by the panel
    QWidget* divider_;
    QList<PresetEntry*> entries_;
    std::optional<std::vector<Profile>> saved_;  // the saved presets the entries were made for
};

}  // namespace quorvane
