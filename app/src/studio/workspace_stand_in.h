#pragma once

#include <QWidget>

namespace quorvane {

class ActionButton;
class PlainTextLabel;
class StudioPage;

// Holds the sound workspace's place until the workspace is built: an empty editor panel, and a
// transport panel with the level and the source, the sample (or stop) button, the button that
// opens and closes the routing panel, the routing panel's slot and the error line.
class WorkspaceStandIn : public QWidget {
    Q_OBJECT
  public:
    WorkspaceStandIn(StudioPage& page, QWidget* routingSlot, QWidget* parent = nullptr);

    // Shows the controller's state.
    void refresh();

  private:
    void showMeter();

    StudioPage& page_;
    PlainTextLabel* source_;
    PlainTextLabel* level_;
    ActionButton* play_;
    ActionButton* routing_;
    PlainTextLabel* error_;
};

}  // namespace quorvane
