#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "channel/messenger.h"

namespace quorvane {

class StudioPage;

// Application-wide theme: palette, bundled fonts (call once after QApplication exists). Also
// declares the app's locale, English (United States), so layout runs left to right by default.
void installApplicationTheme(QApplication& application);

// Makes the page the frame shows, on the app's end of the messenger.
using PageMaker = std::function<StudioPage*(sound::BinaryMessenger& messenger)>;

// The studio page as the program shows it: settings in the user's data folder, the event loop's
// timers, the desktop's animation preference.
StudioPage* makeStudioPage(sound::BinaryMessenger& messenger);

// The app half's root and the main window's content: the theme's page colour with the studio
// page in it. UI thread only.
class SoundApp : public QWidget {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel's messenger; it must outlive this object unless
    // dispose() has been called. arguments are the program's command-line arguments after its
    // path, kept for the app; nothing reads them yet. makePage makes the page (makeStudioPage when
    // empty).
    SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage = {},
             QWidget* parent = nullptr);
    ~SoundApp() override;

    // Called by the shell before the host tears down ("خروج کامل"): ends the page (its controller
    // saves the settings at once and stops the audio); after it no channel call is sent and the
    // host's calls are no longer received.
    void dispose();
    bool disposed() const { return disposed_; }

    // The main window is visible, as the host last reported with "windowVisible".
    bool windowShown() const;

    StudioPage* page() const { return page_; }
    const QStringList& arguments() const { return arguments_; }

  signals:
    void windowShownChanged(bool shown);

  private:
    QStringList arguments_;
    StudioPage* page_;  // owned by the widget
    bool disposed_ = false;
};

}  // namespace quorvane
