#pragma once

#include <QLabel>
#include <QString>

namespace quorvane {

// A label that always shows its text as written. Device names, file names and error texts come
// from outside; read as rich text, a name such as "<b>Cable</b>" would change what is shown.
class PlainTextLabel : public QLabel {
    Q_OBJECT
  public:
    explicit PlainTextLabel(const QString& text = QString(), QWidget* parent = nullptr);
};

}  // namespace quorvane
