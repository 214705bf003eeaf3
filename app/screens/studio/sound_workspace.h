#pragma once

#include <QWidget>

namespace quorvane {

class EditorPanel;
class SoundStudio;
class TransportPanel;

// The studio page's working area: the editor panel above the transport panel. It shows the
// controller's state again on every notification (the level strip follows the meter alone) and
// hands the page's animation duration to every animated part. The page owns the routing panel's
// state: it fills the routing place (transport()->setRoutingPanel), listens to routingToggled()
// and opens or closes it with setRoutingOpen(). studio must outlive the workspace.
class SoundWorkspace : public QWidget {
    Q_OBJECT
  public:
    explicit SoundWorkspace(SoundStudio& studio, QWidget* parent = nullptr);

    // 210 ms, or 0 when the desktop asks for reduced motion.
    void setAnimationDuration(int milliseconds);
    void setRoutingOpen(bool open);

    EditorPanel* editor() const { return editor_; }
    TransportPanel* transport() const { return transport_; }

  signals:
    // The user pressed "مسیر صدای ویندوز".
    void routingToggled();

  private:
    void refresh();

    EditorPanel* editor_;        // owned by the widget
    TransportPanel* transport_;  // owned by the widget
};

}  // namespace quorvane
