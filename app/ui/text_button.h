#pragma once

#include <QString>
#include <optional>

#include "app/ui/glyph.h"
#include "app/ui/painted_button.h"

namespace quorvane {

// A rounded button with a glyph and a label. The primary kind is filled in the accent colour (the
// main action of a panel); the plain kind is outlined, and drawn in the accent colour while
// checked when it is checkable (a panel it opens is open); the quiet kind is accent text with no
// outline (a side action such as opening the system's settings). Accessible as a push button named
// by its label whose one action is a press, also when checkable: a checkable one reads as a toggle
// button, pressed while checked, and one that opens a panel (setOpensPanel) as expanded while
// checked.
class TextButton : public PaintedButton {
    Q_OBJECT
  public:
    enum class Kind { kPrimary, kPlain, kQuiet };

    TextButton(Kind kind, std::optional<Glyph> glyph, const QString& text,
               QWidget* parent = nullptr);

    // Changes the glyph and the label together (play becomes stop).
    void setFace(std::optional<Glyph> glyph, const QString& text);
    void setKind(Kind kind);

    // The button opens and closes a panel: checked while the panel is open.
    void setOpensPanel(bool opensPanel) { opensPanel_ = opensPanel; }
    bool opensPanel() const { return opensPanel_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Kind kind_;
    std::optional<Glyph> glyph_;
    bool opensPanel_ = false;
};

}  // namespace quorvane
