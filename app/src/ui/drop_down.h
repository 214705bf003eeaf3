#pragma once

#include <QComboBox>

namespace quorvane {

// A drop-down in the studio's look: a filled, rounded field with the chosen item at the start and
// a chevron at the end; the list opens in the panel's colours. activated() reports the user's
// choice; setCurrentIndex() from code emits no activated().
class DropDown : public QComboBox {
    Q_OBJECT
  public:
    explicit DropDown(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool focusRing_ = false;
};

}  // namespace quorvane
