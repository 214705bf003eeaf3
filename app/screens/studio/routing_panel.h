#pragma once

#include <QWidget>
#include <array>

namespace quorvane {

class DeviceField;
class DeviceList;
class PlainTextLabel;
class SoundStudio;
class StudioPage;
class Switch;
class TextButton;

// Where the user tells the program which endpoints to use: the virtual input Windows plays into,
// the physical output, and the microphone of the microphone test; device tuning for the chosen
// output; every endpoint with its state; the buttons that start Windows sound and the microphone
// test, make a device Windows' default or open Windows' sound settings; the notice line.
// Rebuilt from the controller on every notification. UI thread only.
class RoutingPanel : public QWidget {
    Q_OBJECT
  public:
    // The three device fields, in the order they are shown.
    enum Field { kVirtualInput, kPhysicalOutput, kMicrophone, kFieldCount };

    explicit RoutingPanel(StudioPage& page, QWidget* parent = nullptr);

    // Shows the controller's state.
    void refresh();

    DeviceField* field(Field which) const { return fields_[which]; }
    DeviceList* deviceList() const { return deviceList_; }
    Switch* tuningSwitch() const { return tuning_; }

    // Above this width the device fields stand two to a line.
    static constexpr int kTwoFieldsWidth = 620;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrangeFields(int width);
    // The confirmation first; the test starts only when the user chose start and the page is
    // still on screen.
    void askForMicrophoneTest();

    StudioPage& page_;
    SoundStudio& studio_;
    std::array<DeviceField*, kFieldCount> fields_{};
    QWidget* fieldArea_;
    int fieldColumns_ = 0;
    Switch* tuning_;
    DeviceList* deviceList_;
    TextButton* refresh_;
    TextButton* startWindowsSound_;
    TextButton* microphoneTest_;
    TextButton* defaultOutput_;
    TextButton* defaultMicrophone_;
    TextButton* soundSettings_;
    PlainTextLabel* notice_;
};

}  // namespace quorvane
