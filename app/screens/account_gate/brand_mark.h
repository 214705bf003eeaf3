#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>

namespace quorvane {

// The brand image of the sign-in card, 88 × 88: on show it fades in from transparent while
// growing from 94 % to full size over the given duration (at once when it is zero).
class BrandMark : public QWidget {
    Q_OBJECT
  public:
    BrandMark(std::chrono::milliseconds intro, QWidget* parent = nullptr);

    bool hasImage() const { return !image_.isNull(); }
    // 0 before the intro, 1 once it is over.
    qreal progress() const { return progress_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QPixmap image_;
    QVariantAnimation intro_;
    qreal progress_ = 0;
    bool introduced_ = false;
};

}  // namespace quorvane
