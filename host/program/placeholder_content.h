#pragma once

// PLACEHOLDER, to be replaced by quorvane::SoundApp (app/main/sound_app.h) when the app library
// arrives: the window's content with the same constructor and dispose(). It paints the frame's
// background and title, has the header's tray button (which calls "hideWindow"), and answers the
// host's calls ("windowVisible") on the app's end of the channel with null.

#include <QStringList>
#include <QWidget>

#include "channel/messenger.h"

namespace sound {

class PlaceholderContent : public QWidget {
  public:
    PlaceholderContent(BinaryMessenger& messenger, QStringList arguments,
                       QWidget* parent = nullptr);
    ~PlaceholderContent() override;

    // Stops receiving host calls; nothing is sent after it.
    void dispose();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void sendToTray();

    BinaryMessenger& messenger_;
    bool disposed_ = false;
};

}  // namespace sound
