#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace quorvane {

// A fixed-size picture with rounded corners, such as the logo in the header.
class RoundedImage : public QWidget {
    Q_OBJECT
  public:
    RoundedImage(const QString& file, int size, int cornerRadius, QWidget* parent = nullptr);

    bool hasImage() const { return !source_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The picture scaled down once per device pixel ratio; a smooth downscale of the large source
    // reads far better than scaling it while painting.
    const QPixmap& scaled(qreal devicePixelRatio) const;

    QPixmap source_;
    int cornerRadius_;
    mutable QPixmap scaled_;  // a cache of the source at the last painted ratio
};

}  // namespace quorvane
