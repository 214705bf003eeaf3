#pragma once

#include <QDialog>

namespace quorvane {

class TextButton;

// Asks before the microphone test starts: a right-to-left dialog that warns about feedback and
// offers cancel and start. Accepted means start.
class MicrophoneTestDialog : public QDialog {
    Q_OBJECT
  public:
    explicit MicrophoneTestDialog(QWidget* parent = nullptr);

    TextButton* startButton() const { return start_; }
    TextButton* cancelButton() const { return cancel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TextButton* cancel_;  // owned by the widget
    TextButton* start_;   // owned by the widget
};

}  // namespace quorvane
