#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace quorvane {

// Asks for a new preset's name: a field of at most 40 characters, focused at once, with a
// counter; Enter or "ذخیره" closes it with the typed text (named()), "انصراف" with nothing. The
// title reads right to left; the field follows what is typed.
class SavePresetDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SavePresetDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    // The counter as shown, such as "7/40".
    QString counterText() const;

  signals:
    // The dialog closed with this text (untrimmed; the controller trims and checks it).
    void named(const QString& text);

  private:
    QLineEdit* field_;  // the widgets are owned by the dialog
    QLabel* counter_;
};

}  // namespace quorvane
