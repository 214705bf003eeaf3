/*
 * The format is set before the text, so any markup in it shows literally.
 */
#include "app/ui/plain_text_label.h"

namespace quorvane {

PlainTextLabel::PlainTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setOpenExternalLinks(false);
    setText(text);
}

}  // namespace quorvane
