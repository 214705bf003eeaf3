#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/studio/device_choices.h"

namespace quorvane {

class ComboBox;
class PlainTextLabel;

// A labelled drop-down of devices. The page pushes the entries and the shown value in; a user's
// choice is reported by chosen() (none for the empty choice), never a pushed change.
class DeviceField : public QWidget {
    Q_OBJECT
  public:
    explicit DeviceField(QWidget* parent = nullptr);

    // Shows label above the entries with shownValue ("" for the empty choice) selected. When the
    // label, the shown value or the number of entries changes, the list is made anew and an open
    // menu closes; otherwise the entries' texts are refreshed in place.
    void setChoices(const QString& label, const std::vector<DeviceChoice>& choices,
                    const QString& shownValue, bool enabled);

    ComboBox* comboBox() const { return comboBox_; }
    // How many times the list was made anew (for tests).
    int rebuilds() const { return rebuilds_; }

  signals:
    void chosen(const std::optional<QString>& id);

  private:
    PlainTextLabel* label_;  // owned by the widget
    ComboBox* comboBox_;     // owned by the widget
    QString shownLabel_;
    QString shownValue_;
    int shownCount_ = -1;
    int rebuilds_ = 0;
};

}  // namespace quorvane
