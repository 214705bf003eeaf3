#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvane {

// A wrapped paragraph that cross-fades to its new text over the animation duration (0: at once),
// such as the live game's set-up tip. Reads in the widget's layout direction; its height follows
// from its width.
class FadingParagraph : public QWidget {
    Q_OBJECT
  public:
    FadingParagraph(const QFont& font, const QColor& colour, qreal lineHeight,
                    QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setAnimationDuration(int milliseconds) { fade_.setDuration(milliseconds); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
    qreal lineHeight_;
    QString text_;
    QString previous_;
    qreal progress_ = 1.0;  // 0 shows the previous text, 1 the current one
    QVariantAnimation fade_;
};

}  // namespace quorvane
