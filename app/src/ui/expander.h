#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>

namespace quorvane {

// Shows one content widget at its full height, or nothing, growing and shrinking between the two
// over the given duration (at once for a duration of 0). While closed the content is hidden, so
// it takes no focus and assistive technology does not list it.
class Expander : public QWidget {
    Q_OBJECT
  public:
    explicit Expander(QWidget* content, QWidget* parent = nullptr);

    void setOpen(bool open, std::chrono::milliseconds duration);
    bool isOpen() const { return open_; }
    // The share of the content's height shown, 0 to 1.
    qreal reveal() const { return reveal_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setReveal(qreal reveal);
    int contentHeight(int width) const;

    QWidget* content_;  // owned by the widget
    QVariantAnimation animation_;
    bool open_ = false;
    qreal reveal_ = 0;
};

}  // namespace quorvane
