#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvane {

// The level strip: a row with an equaliser icon (accent while audio is active, grey otherwise),
// what is playing (one line, cut with an ellipsis), the level in dBFS and, while the limiter
// reduces the gain by more than 0.2 dB, "GR −x.x dB" in the accent colour; under the row a 7-px
// bar filled to the level, amber within 2 dB of full scale. The bar moves towards each new
// reading over the animation duration (0: at once).
class Signal : public QWidget {
    Q_OBJECT
  public:
    // What a reading shows.
    struct Face {
        double level;           // dBFS, -60 to 0; -60 for silence
        QString levelText;      // the level rounded to a whole number, then " dBFS"
        QString reductionText;  // "GR −x.x dB" (U+2212 minus), empty at 0.2 dB or less
        bool nearFull;          // above -2 dBFS: the bar is amber
        double fill;            // (level + 60) / 60
    };
    // peak is linear (full scale 1), reduction the limiter's gain reduction in dB.
    static Face face(double peak, double reduction);

    explicit Signal(QWidget* parent = nullptr);

    void setReading(bool active, double peak, double reduction);
    // What is playing, or the ready text when nothing is.
    void setSourceLabel(const QString& label);
    void setAnimationDuration(int milliseconds);

    const Face& shown() const { return face_; }
    bool active() const { return active_; }
    // How far the bar is filled right now (0-1), mid-animation included.
    double barFill() const { return barFill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Face face_;
    bool active_ = false;
    QString sourceLabel_;
    double barFill_ = 0.0;
    QVariantAnimation bar_;
};

}  // namespace quorvane
