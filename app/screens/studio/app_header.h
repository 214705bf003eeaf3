#pragma once

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QWidget>

#include "app/ui/icon_button.h"

namespace quorvane {

// The frame's header row: the logo, the program's title, free space, then the window actions:
// the send-to-tray button first, the actions added later after it.
class AppHeader : public QWidget {
    Q_OBJECT
  public:
    explicit AppHeader(QWidget* parent = nullptr);

    // Appends a window action (sign-out, update) after the ones already in the row.
    void addWindowAction(QAbstractButton* button);
    // Puts a window action just before another one of the row.
    void insertWindowAction(QAbstractButton* button, QAbstractButton* before);

    IconButton* trayButton() const { return trayButton_; }

  signals:
    // The user asked to send the window to the tray.
    void sendToTrayRequested();

  private:
    QHBoxLayout* row_;        // owned by the widget
    IconButton* trayButton_;  // owned by the widget
};

}  // namespace quorvane
