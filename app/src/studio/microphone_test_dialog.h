#pragma once

#include <QDialog>

namespace quorvane {

class ActionButton;

// Asks before the microphone test starts: a right-to-left dialog that warns about feedback and
// offers cancel and start. Accepted means start.
class MicrophoneTestDialog : public QDialog {
    Q_OBJECT
  public:
    explicit MicrophoneTestDialog(QWidget* parent = nullptr);

    ActionButton* startButton() const { return start_; }
    ActionButton* cancelButton() const { return cancel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ActionButton* cancel_;  // owned by the widget
    ActionButton* start_;   // owned by the widget
};

}  // namespace quorvane
