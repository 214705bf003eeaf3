/*
 * Builds the sign-in forms' style sheet and small widget factories that must agree with it. The
 * sheet selects by object name and by the dynamic properties link and segment that linkButton and
 * segmentButton set. Its colours are read from the theme when signInStyle() is called. segmentRow
 * and fieldRow move the given widgets into a new row. fieldRow's label is both the field's buddy
 * and its accessible name, and the labels take their colours through the palette rather than the
 * sheet.
 */
#include "app/ui/sign_in_look.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane::account {

QString signInStyle() {
    const Theme& t = theme();
    // %1 is the page background, %2 text, %3 border, %4 accent, %5 secondary text and %6 hover
    // fill. The names are filled in once, so a theme change needs the sheet built and applied
    // again.
    return QStringLiteral(
               "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
               " padding: 9px 14px; selection-background-color: %4; selection-color: %1; }"
               "QLineEdit:focus { border: 1px solid %4; }"
               "QLineEdit:read-only { color: %5; }"
               "QPushButton { border-radius: 12px; padding: 10px 16px; }"
               "QPushButton#mainButton { background: %4; color: %1; border: none; }"
               "QPushButton#mainButton:hover { background: #5CF095; }"
               "QPushButton#mainButton:focus { border: 2px solid %2; }"
               "QPushButton#mainButton:disabled { background: %3; color: %5; }"
               "QPushButton[link=\"true\"] { background: transparent; color: %4; border: none;"
               " padding: 4px 8px; }"
               "QPushButton[link=\"true\"]:hover { color: #7CF4A9; }"
               "QPushButton[link=\"true\"]:focus { border: 1px solid %4; border-radius: 8px; }"
               "QPushButton[link=\"true\"]:disabled { color: %5; }"
               "QWidget#modeSelector { background: %1; border: 1px solid %3;"
               " border-radius: 12px; }"
               "QPushButton[segment=\"true\"] { background: transparent; color: %5; border: none;"
               " border-radius: 9px; padding: 7px 12px; }"
               "QPushButton[segment=\"true\"]:checked { background: %6; color: %4; }"
               "QPushButton[segment=\"true\"]:hover:!checked { color: %2; }"
               "QPushButton[segment=\"true\"]:focus { border: 1px solid %4; }"
               "QPushButton[segment=\"true\"]:disabled { color: %3; }"
               "QProgressBar { background: %3; border: none; border-radius: 2px; }"
               "QProgressBar::chunk { background: %4; border-radius: 2px; }")
        .arg(t.pageBackground.name(), t.text.name(), t.border.name(), t.accent.name(),
             t.secondaryText.name(), t.hoverFill.name());
}

QPushButton* linkButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    // A later change of this property shows only after the style polishes the button again.
    button->setProperty("link", true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* segmentButton(const QString& label, QWidget* parent) {
    auto* segment = new QPushButton(label, parent);
    segment->setProperty("segment", true);
    segment->setCheckable(true);
    segment->setCursor(Qt::PointingHandCursor);
    return segment;
}

QWidget* segmentRow(const QList<QPushButton*>& segments, QButtonGroup* group, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("modeSelector"));
    // Without this attribute a plain QWidget would not paint the sheet's background and border.
    row->setAttribute(Qt::WA_StyledBackground);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(3, 3, 3, 3);
    line->setSpacing(3);
    for (QPushButton* segment : segments) {
        group->addButton(segment);
        // Equal stretch for each segment gives them equal widths.
        line->addWidget(segment, 1);
    }
    return row;
}

QWidget* fieldRow(const QString& label, QLineEdit* field, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new PlainTextLabel(label, row);
    // A mnemonic in the label moves the focus to the field.
    caption->setBuddy(field);
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, theme().secondaryText);
    caption->setPalette(captionPalette);
    field->setAccessibleName(label);
    // Reparented into the row, so the field is destroyed along with it.
    field->setParent(row);
    column->addWidget(caption);
    column->addWidget(field);
    return row;
}

PlainTextLabel* errorLine(QWidget* parent) {
    // Starts empty; the form sets the text when there is an error.
    auto* line = new PlainTextLabel(QString(), parent);
    line->setWordWrap(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, theme().errorText);
    line->setPalette(palette);
    return line;
}

}  // namespace quorvane::account
