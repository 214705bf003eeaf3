/*
 * Reads a game's cover image and paints its card. The card decodes the cover once, in the
 * constructor, and keeps a reference to its catalogue entry. paintEvent draws a rounded frame,
 * then the cover cropped into a strip at the layout's start side, or a one-letter placeholder when
 * there is no cover. The name and summary sit beside it as a block centred vertically. The state
 * from SelectableButton sets the colours: hover changes the fill, currentAmount() blends the name
 * and border towards the accent, and a focus ring is added when it is shown.
 */
#include "app/screens/game_profiles/game_card.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/focus_ring.h"
#include "app/ui/motion.h"
#include "app/ui/text_lines.h"
#include "app/ui/theme.h"

namespace quorvane {

QImage loadCover(const GameSoundProfile& entry, const QString& root) {
    QImageReader reader(QDir(root).filePath(coverPath(entry)));
    return reader.read();  // null when missing or not decodable
}

namespace {

constexpr qreal kCornerRadius = 14;
constexpr qreal kTextInset = 12;  // between the cover and the texts, and at the far side
constexpr qreal kNamePointSize = 14;
constexpr qreal kSummaryPointSize = 10;
constexpr qreal kNameSummaryGap = 4;

}  // namespace

GameCard::GameCard(const GameSoundProfile& entry, QWidget* parent)
    : SelectableButton(parent), entry_(entry), cover_(loadCover(entry)) {
    // A profile without a game id gives the card an empty object name.
    setObjectName(entry.profile.gameId().value_or(QString()));
    setText(entry.profile.name());
    // Assistive technology reads the name from the button text and the summary as its description.
    setAccessibleDescription(QString::fromUtf8(entry.summary));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void GameCard::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1-px border stroke on pixel centres, so it is not cut off at
    // the widget's edges.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, hovered() ? t.hoverFill : t.pageBackground);

    // The cover at the start side, cropped to fill its strip.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The strip holds to the start side: right to left, a 300-px-wide card starting at 0.5 gets a
    // strip from 231.5 to 300.5.
    const QRectF strip(rtl ? card.right() - kCoverWidth : card.left(), card.top(), kCoverWidth,
                       card.height());
    painter.save();
    // Clipping to the rounded shape makes the cover's outer corners follow the card's rounded
    // corners.
    painter.setClipPath(shape);
    if (!cover_.isNull()) {
        // Taking the larger ratio fills the strip and crops the overflow. A 200 × 300 cover in a
        // 69 × 105 strip gives scale max(0.345, 0.35) = 0.35, so about 197.1 × 300 source pixels
        // are shown, starting about 1.4 px in from each side.
        const qreal scale =
            std::max(strip.width() / cover_.width(), strip.height() / cover_.height());
        const QSizeF shown(strip.width() / scale, strip.height() / scale);
        const QRectF source((cover_.width() - shown.width()) / 2,
                            (cover_.height() - shown.height()) / 2, shown.width(), shown.height());
        painter.drawImage(strip, cover_, source);
    } else {
        painter.fillRect(strip, t.panelSurface);
        painter.setPen(t.secondaryText);
        painter.setFont(themeFont(18, QFont::Black));
        // The placeholder shows the first character of the profile's name.
        painter.drawText(strip, Qt::AlignCenter, entry_.profile.name().left(1));
    }
    painter.restore();

    // The name over the summary, next to the cover.
    const qreal textWidth = card.width() - kCoverWidth - 2 * kTextInset;
    // Right to left, the texts run from 12 px inside the left edge to 12 px short of the strip;
    // left to right, they start 12 px after the strip.
    const QRectF texts(rtl ? card.left() + kTextInset : strip.right() + kTextInset, card.top(),
                       textWidth, card.height());
    const QFont nameFont = themeFont(kNamePointSize, QFont::Black);
    const QFont summaryFont = themeFont(kSummaryPointSize);
    const QString summary = QString::fromUtf8(entry_.summary);
    const qreal nameHeight = textLinesHeight(text(), nameFont, textWidth, 2);
    const qreal summaryHeight = textLinesHeight(summary, summaryFont, textWidth, 2);
    // The name, the gap and the summary are centred as one block. With a 105-px card, a 20-px name
    // and a 16-px summary, y starts (105 − 20 − 4 − 16) / 2 = 32.5 px down.
    qreal y = texts.top() + (texts.height() - nameHeight - kNameSummaryGap - summaryHeight) / 2;
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    painter.setPen(blend(t.text, t.accent, currentAmount()));
    // y moves on by what drawTextLines returns. The name is laid out left to right and the summary
    // right to left, yet both align to the card's start side.
    y += drawTextLines(painter, QRectF(texts.left(), y, textWidth, nameHeight), text(), nameFont, 2,
                       Qt::LeftToRight, start);
    painter.setPen(t.secondaryText);
    drawTextLines(painter, QRectF(texts.left(), y + kNameSummaryGap, textWidth, summaryHeight),
                  summary, summaryFont, 2, Qt::RightToLeft, start);

    // The border is stroked after the fill and the cover, so it lies over the cover's edge.
    painter.setPen(QPen(blend(t.border, t.accent, currentAmount()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // The ring sits 1.5 px inside the frame, with its radius reduced by the same 1.5 px, so its
    // corners stay concentric with the card's.
    if (focusRingShown())
        paintFocusRing(painter, card.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius - 1.5);
}

}  // namespace quorvane
