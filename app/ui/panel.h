#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace quorvane {

// A card holding one column of content: inner padding, rounded corners, a 1-px border in the
// border colour on the panel surface. Content goes into content().
class Panel : public QWidget {
    Q_OBJECT
  public:
    explicit Panel(QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* content_;  // owned by the widget
};

}  // namespace quorvane
