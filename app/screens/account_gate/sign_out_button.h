#pragma once

#include <QDialog>
#include <QPointer>

#include "app/ui/icon_button.h"

namespace quorvane {

class SoundAccount;

// The sign-out dialog, right to left: the title, what signing out stops, "بازگشت" (rejects) and
// "خروج" (accepts).
class SignOutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SignOutDialog(QWidget* parent = nullptr);
};

// The page header's sign-out button ("خروج از حساب کوروین"). It opens the sign-out dialog
// (without a nested event loop); on consent, and only while the button's page is still on
// screen, it signs the account out, and the sign-in gate then replaces the page.
class SignOutButton : public IconButton {
    Q_OBJECT
  public:
    // account must be the gate's; it may go away first.
    explicit SignOutButton(SoundAccount& account, QWidget* parent = nullptr);
    // Closes an open dialog: its page is gone.
    ~SignOutButton() override;

    // The dialog while it is open.
    SignOutDialog* dialog() const { return dialog_; }

  private:
    void ask();

    QPointer<SoundAccount> account_;
    QPointer<SignOutDialog> dialog_;
};

}  // namespace quorvane
