#pragma once

#include <QString>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvane {
class PlainTextLabel;
}

// The look of the sign-in forms (the sign-in card and the Steam sign-in's account step): filled
// fields with a 12-px rounded outline, the accent main button, text links, a row of checkable
// segments and a thin progress bar.
namespace quorvane::account {

// The forms' style sheet. Main buttons are named "mainButton"; segments and links carry the
// properties that segmentButton and linkButton set; a segment row is named "modeSelector".
QString signInStyle();

// A text link (a flat button in the accent colour).
QPushButton* linkButton(const QString& label, QWidget* parent);

// One checkable segment of a segment row.
QPushButton* segmentButton(const QString& label, QWidget* parent = nullptr);

// The "modeSelector" row: segments (made by segmentButton) side by side with equal widths, one at
// a time checked through group. Takes the segments into the returned row.
QWidget* segmentRow(const QList<QPushButton*>& segments, QButtonGroup* group, QWidget* parent);

// A labelled field: the label above it, which also names the field for assistive technology.
// Takes field into the returned row.
QWidget* fieldRow(const QString& label, QLineEdit* field, QWidget* parent);

// The error line under the fields: empty, word-wrapped, in the error colour.
PlainTextLabel* errorLine(QWidget* parent);

}  // namespace quorvane::account
