#pragma once

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;

namespace quorvane {

// Gives a dialog the studio's look: the title in its title bar and as a bold heading inside, the
// panel surface behind it, a fixed width and the margins. Returns the heading, the first item of
// the dialog's column (dialog.layout(), a QVBoxLayout) that the content follows.
QLabel* frameDialog(QDialog& dialog, const QString& title, int width);

// The dialog's column made by frameDialog.
QVBoxLayout* dialogColumn(QDialog& dialog);

}  // namespace quorvane
