#pragma once

#include <QWidget>

namespace quorvane {

// A 1-px horizontal line in the theme's border colour.
class Divider : public QWidget {
    Q_OBJECT
  public:
    explicit Divider(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvane
