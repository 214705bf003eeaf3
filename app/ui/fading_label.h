#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvane {

// One line of text that cross-fades to its new text over the animation duration (0: at once),
// such as the live profile's name. Shown as plain text, cut with an ellipsis when too long.
class FadingLabel : public QWidget {
    Q_OBJECT
  public:
    FadingLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setAnimationDuration(int milliseconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
    QString text_;
    QString previous_;
    qreal progress_ = 1.0;  // 0 shows the previous text, 1 the current one
    QVariantAnimation fade_;
};

}  // namespace quorvane
