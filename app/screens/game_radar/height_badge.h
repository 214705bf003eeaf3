#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/glyph.h"

namespace quorvane {

// A small rounded badge with an arrow and a text: whether sound is heard from above (or below).
// Active, it is lavender on a faint lavender ground; inactive, muted on the raised surface.
class HeightBadge : public QWidget {
    Q_OBJECT
  public:
    HeightBadge(Glyph arrow, QWidget* parent = nullptr);

    void setState(bool active, const QString& text);
    bool active() const { return active_; }
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Glyph arrow_;
    bool active_ = false;
    QString text_;
};

}  // namespace quorvane
