/*
 * Wraps text into a capped number of lines, then paints or measures them. breakLines word-wraps
 * with QTextLayout at the given width. On the last allowed line it takes the whole remainder and
 * elides it if it is still too wide. drawTextLines paints each line in a row of lineSpacing ×
 * lineHeight. textLinesHeight multiplies that same row height by the line count, always laying out
 * left to right.
 */
#include "app/ui/text_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <vector>

namespace quorvane {

namespace {

struct Line {
    QString text;
    qreal width;
};

// The text broken into at most maxLines lines of width, the last elided when more would follow.
std::vector<Line> breakLines(const QString& text, const QFont& font, qreal width, int maxLines,
                             Qt::LayoutDirection direction) {
    std::vector<Line> lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // The line being laid out is the last allowed one. A maxLines of 1 is met at once; 0 or
        // below is never met, so every wrapped line is kept.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            // Takes everything from here to the end, not just this line's share, so the ellipsis
            // marks the cut.
            part = text.mid(line.textStart());
            const QFontMetricsF metrics(font);
            if (metrics.horizontalAdvance(part) > width)
                part = metrics.elidedText(part.simplified(), Qt::ElideRight, width);
            lines.push_back({part.trimmed(), width});
            break;
        }
        // trimmed() drops the space a word wrap leaves at the line's end.
        lines.push_back({part.trimmed(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

}  // namespace

qreal drawTextLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                    int maxLines, Qt::LayoutDirection direction, Qt::Alignment alignment,
                    qreal lineHeight) {
    const qreal step = QFontMetricsF(font).lineSpacing() * lineHeight;
    const std::vector<Line> lines = breakLines(text, font, box.width(), maxLines, direction);
    painter.save();
    painter.setFont(font);
    painter.setLayoutDirection(direction);
    qreal y = box.top();
    for (const Line& line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), step),
                         alignment | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                         line.text);
        y += step;
    }
    painter.restore();
    // Rows × step. Two lines at a 16 px spacing and lineHeight 1.25 give 40.
    return y - box.top();
}

qreal textLinesHeight(const QString& text, const QFont& font, qreal width, int maxLines,
                      qreal lineHeight) {
    const qreal step = QFontMetricsF(font).lineSpacing() * lineHeight;
    // The layout always runs left to right here, whatever direction drawTextLines is later given.
    return step * breakLines(text, font, width, maxLines, Qt::LeftToRight).size();
}

}  // namespace quorvane
