#pragma once

#include <QWidget>
#include <vector>

#include "app/studio/audio_device.h"
#include "app/ui/painted_button.h"

namespace quorvane {

// The title row of a list that opens and closes: the title, then a chevron that points down while
// open. A checkable button whose accessible name is its title.
class DisclosureButton : public PaintedButton {
    Q_OBJECT
  public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Every endpoint the host lists, in list order, whatever its direction and state: an icon (a
// microphone for recording devices, a speaker for playback ones; accent when usable, grey
// otherwise), the name, and under it the kind and the state. Collapsed at first; the title counts
// the entries.
class DeviceList : public QWidget {
    Q_OBJECT
  public:
    explicit DeviceList(QWidget* parent = nullptr);

    void setDevices(const std::vector<AudioDevice>& devices);
    bool expanded() const;
    DisclosureButton* titleButton() const { return title_; }

  private:
    DisclosureButton* title_;  // owned by the widget
    QWidget* rows_;            // owned by the widget
    std::vector<AudioDevice> shown_;
};

}  // namespace quorvane
