/*
 * Sets a dialog's title, fixed width and panel background, then gives it a vertical layout whose
 * first item is a bold heading repeating the title. dialogColumn hands that layout back to callers
 * that add content.
 */
#include "app/ui/dialog_frame.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kMargin = 24;
constexpr qreal kHeadingPointSize = 15;

}  // namespace

QLabel* frameDialog(QDialog& dialog, const QString& title, int width) {
    dialog.setWindowTitle(title);
    dialog.setFixedWidth(width);
    dialog.setAutoFillBackground(true);
    QPalette surface = dialog.palette();
    surface.setColor(QPalette::Window, theme().panelSurface);
    dialog.setPalette(surface);

    // Call frameDialog once per dialog, before any other layout is set on it: this column becomes
    // the dialog's layout, and dialogColumn's cast relies on that.
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* heading = new PlainTextLabel(title);
    heading->setFont(themeFont(kHeadingPointSize, QFont::Bold));
    column->addWidget(heading);
    return heading;
}

QVBoxLayout* dialogColumn(QDialog& dialog) {
    return static_cast<QVBoxLayout*>(dialog.layout());
}

}  // namespace quorvane
