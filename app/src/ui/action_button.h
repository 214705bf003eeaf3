#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "app/src/ui/glyphs.h"

namespace quorvane {

// A labelled push button in the theme: filled in the accent colour for the one prominent action of
// a group, outlined for the others, or plain text for a quiet link-like action. The label is its
// accessible name. Space and Enter press it; the focus ring shows for keyboard focus only.
class ActionButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Kind { kFilled, kOutlined, kText };

    ActionButton(Kind kind, const QString& text, std::optional<Glyph> glyph = std::nullopt,
                 QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // Replaces the icon (for a button whose action changes, such as play and stop).
    void setGlyph(std::optional<Glyph> glyph);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    Kind kind_;
    std::optional<Glyph> glyph_;
    bool hovered_ = false;
    bool focusRing_ = false;
};

}  // namespace quorvane
