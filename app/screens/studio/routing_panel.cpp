/*
 * Lays out the studio page's routing controls and forwards them to the page's SoundStudio. These
 * are three device fields (virtual input, physical output, microphone), a device-tuning switch for
 * the selected output, the device list, a wrapping row of action buttons and a notice line.
 * refresh reloads everything from the controller and disables device choice and the routing
 * actions while processing is active or starting. The fields sit in a grid that arrangeFields
 * reflows between one and two columns as the width changes. The microphone test starts only after
 * a confirmation dialog is accepted.
 */
#include "app/screens/studio/routing_panel.h"

#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/core/text.h"
#include "app/screens/studio/device_field.h"
#include "app/screens/studio/device_list.h"
#include "app/screens/studio/microphone_test_dialog.h"
#include "app/screens/studio/studio_page.h"
#include "app/studio/sound_studio.h"
#include "app/studio/studio_texts.h"
#include "app/ui/flow_row.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kSectionSpacing = 14;
constexpr int kFieldSpacing = 10;  // between two fields on a line, and between lines
constexpr int kButtonSpacing = 8;

using quorvane::text;

// Changes only the palette's WindowText, giving the widget the theme's secondary text colour.
void setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, theme().secondaryText);
    widget->setPalette(palette);
}

}  // namespace

RoutingPanel::RoutingPanel(StudioPage& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      studio_(page.studio()),
      fieldArea_(new QWidget(this)),
      tuning_(new Switch(text(texts::kDeviceTuningTitle).trimmed(), QString(), this)),
      deviceList_(new DeviceList(this)),
      refresh_(
          new TextButton(TextButton::Kind::kPlain, Glyph::kRefresh, text(texts::kRefreshDevices))),
      startWindowsSound_(new TextButton(TextButton::Kind::kPrimary, Glyph::kRoute,
                                        text(texts::kStartWindowsSound))),
      microphoneTest_(new TextButton(TextButton::Kind::kPlain, Glyph::kMicrophone,
                                     text(texts::kMicrophoneTest))),
      defaultOutput_(new TextButton(TextButton::Kind::kPlain, Glyph::kSpeaker,
                                    text(texts::kWindowsDefaultOutput))),
      defaultMicrophone_(new TextButton(TextButton::Kind::kPlain, Glyph::kMicrophone,
                                        text(texts::kWindowsDefaultMicrophone))),
      soundSettings_(new TextButton(TextButton::Kind::kQuiet, std::nullopt,
                                    text(texts::kWindowsSoundSettings))),
      notice_(new PlainTextLabel(QString(), this)) {
    setObjectName(QStringLiteral("routingPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(kSectionSpacing);

    auto* hint = new PlainTextLabel(text(texts::kRoutingHint), this);
    hint->setObjectName(QStringLiteral("routingHint"));
    hint->setLayoutDirection(Qt::RightToLeft);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setWordWrap(true);
    setSecondary(hint);
    column->addWidget(hint);

    auto* grid = new QGridLayout(fieldArea_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kFieldSpacing);
    grid->setVerticalSpacing(kFieldSpacing);
    for (int i = 0; i < kFieldCount; ++i) {
        fields_[i] = new DeviceField(fieldArea_);
        fields_[i]->setObjectName(QStringLiteral("deviceField%1").arg(i));
    }
    column->addWidget(fieldArea_);
    // Places the fields once now, so the grid holds them before the first resize arrives.
    arrangeFields(width());
    // Both output fields call selectDevice; the flag is true for the virtual input field and false
    // for the physical output field.
    connect(fields_[kVirtualInput], &DeviceField::chosen, this,
            [this](const std::optional<QString>& id) { studio_.selectDevice(id, true); });
    connect(fields_[kPhysicalOutput], &DeviceField::chosen, this,
            [this](const std::optional<QString>& id) { studio_.selectDevice(id, false); });
    connect(fields_[kMicrophone], &DeviceField::chosen, this,
            [this](const std::optional<QString>& id) { studio_.selectMicrophone(id); });

    tuning_->setObjectName(QStringLiteral("deviceTuning"));
    // The page's duration is a count of milliseconds, narrowed to int for the switch.
    tuning_->setAnimationDuration(static_cast<int>(page.animationDuration().count()));
    column->addWidget(tuning_);
    // clicked carries the switch's new checked state, which is passed on unchanged.
    connect(tuning_, &QAbstractButton::clicked, this,
            [this](bool on) { studio_.setDeviceTuning(on); });

    deviceList_->setObjectName(QStringLiteral("deviceList"));
    column->addWidget(deviceList_);

    auto* buttons = new FlowRow(this);
    buttons->setObjectName(QStringLiteral("routingButtons"));
    buttons->setSpacing(kButtonSpacing, kButtonSpacing);
    for (TextButton* button : {refresh_, startWindowsSound_, microphoneTest_, defaultOutput_,
                               defaultMicrophone_, soundSettings_})
        buttons->addWidget(button);
    column->addWidget(buttons);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { studio_.scan(); });
    connect(startWindowsSound_, &QAbstractButton::clicked, this,
            [this] { studio_.play(SoundStudio::PlayMode::kRoute); });
    connect(microphoneTest_, &QAbstractButton::clicked, this, &RoutingPanel::askForMicrophoneTest);
    connect(defaultOutput_, &QAbstractButton::clicked, this,
            [this] { studio_.windowsDefault(false); });
    connect(defaultMicrophone_, &QAbstractButton::clicked, this,
            [this] { studio_.windowsDefault(true); });
    connect(soundSettings_, &QAbstractButton::clicked, this,
            [this] { studio_.openSoundSettings(); });

    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    // AlignAbsolute makes "left" mean the physical left edge even under right-to-left layout.
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    setSecondary(notice_);
    column->addWidget(notice_);

    // Fills the controls from the controller's current state.
    refresh();
}

void RoutingPanel::refresh() {
    const SoundStudio& studio = studio_;
    const std::vector<AudioDevice>& devices = studio.devices();
    // While processing is active or starting, the device fields, the start and microphone-test
    // buttons and both default buttons are disabled.
    const bool blocked = studio.active() || studio.starting();

    // Each field is given the device as visibleDevice reports it for the stored selection, or an
    // empty string when it reports none.
    const auto shown = [&studio](const std::optional<QString>& id, bool capture) {
        return studio.visibleDevice(id, capture).value_or(QString());
    };
    // The two output fields list the same non-capture devices and differ only in their label and
    // the extra text passed with the choices.
    fields_[kVirtualInput]->setChoices(
        text(texts::kVirtualInputField),
        deviceChoices(devices, false, text(texts::kChooseVirtualOutput)),
        shown(studio.input(), false), !blocked);
    fields_[kPhysicalOutput]->setChoices(
        text(texts::kPhysicalOutputField),
        deviceChoices(devices, false, text(texts::kWindowsDefault)), shown(studio.output(), false),
        !blocked);
    fields_[kMicrophone]->setChoices(text(texts::kMicrophoneField),
                                     deviceChoices(devices, true, text(texts::kWindowsDefault)),
                                     shown(studio.microphone(), true), !blocked);

    const std::optional<AudioDevice> output = studio.selectedOutput();
    // The switch shows only when an output is selected; its text, subtitle and checked state are
    // refreshed only then.
    tuning_->setVisible(output.has_value());
    if (output) {
        tuning_->setText(text(texts::kDeviceTuningTitle) + text(label(*output)));
        tuning_->setSubtitle(text(advice(*output)));
        tuning_->setChecked(studio.deviceTuning());
    }

    deviceList_->setDevices(devices);

    startWindowsSound_->setEnabled(!blocked);
    microphoneTest_->setEnabled(!blocked);
    // Each default button also needs visibleDevice to report a device for the current selection.
    defaultOutput_->setEnabled(!blocked && studio.visibleDevice(studio.output()).has_value());
    defaultMicrophone_->setEnabled(!blocked &&
                                   studio.visibleDevice(studio.microphone(), true).has_value());

    // The notice hides when the controller has none; its text is cleared to empty then.
    notice_->setVisible(studio.notice().has_value());
    notice_->setText(studio.notice().value_or(QString()));
}

void RoutingPanel::resizeEvent(QResizeEvent* event) {
    // The grid is reflowed for the new width before the base handler runs.
    arrangeFields(event->size().width());
    QWidget::resizeEvent(event);
}

void RoutingPanel::arrangeFields(int width) {
    // Above kTwoFieldsWidth the fields take two columns. With three fields, index 0 goes to (0,0),
    // 1 to (0,1) and 2 to (1,0).
    const int columns = width > kTwoFieldsWidth ? 2 : 1;
    // The grid is rebuilt only when the column count changes, not on every resize.
    if (columns == fieldColumns_) return;
    fieldColumns_ = columns;
    auto* grid = static_cast<QGridLayout*>(fieldArea_->layout());
    for (DeviceField* field : fields_)
        grid->removeWidget(field);
    for (int i = 0; i < kFieldCount; ++i)
        grid->addWidget(fields_[i], i / columns, i % columns);
    // An unused second column gets stretch 0, so in one-column mode it takes no width.
    for (int c = 0; c < 2; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void RoutingPanel::askForMicrophoneTest() {
    // Parented to the top-level window and deleted when closed, so each press creates a new
    // dialog.
    auto* dialog = new MicrophoneTestDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The page may be gone or off screen by the time the dialog is accepted; monitoring starts
    // only if it still exists and is on screen.
    QPointer<StudioPage> page(&page_);
    connect(dialog, &QDialog::accepted, this, [page] {
        if (page && page->onScreen()) page->studio().play(SoundStudio::PlayMode::kMonitor);
    });
    dialog->open();
}

}  // namespace quorvane
