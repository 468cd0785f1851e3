#pragma once
// One line of text laid out once and drawn as often as a view paints it. A
// list that repaints its rows draws the same captions and values again and
// again; QPainter::drawText shapes its text each time, which for a list of
// a few dozen rows costs more than the rest of the paint. A shaped line is
// made when the text, font or device changes and then drawn, or measured,
// in place of drawText(rect, flags | Qt::TextSingleLine, text) and
// QFontMetrics::boundingRect(rect, flags | Qt::TextSingleLine, text): the
// same glyphs at the same places, the same pixels.

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>

class QPaintDevice;
class QPainter;
class QTextLayout;

class ShapedLine {
public:
    ShapedLine() = default;
    // The text in the font as the device resolves it (null: the screen's).
    // Line breaks and tabs read as blanks, as on a single line.
    ShapedLine(const QString& text, const QFont& font, const QPaintDevice* device,
               Qt::LayoutDirection direction = Qt::LeftToRight);

    const QString& Text() const { return m_text; }
    // Where the line stands in rect with the alignment flags, in whole pixels.
    QRect BoundingRect(const QRect& rect, int flags) const;
    // Draws the line in rect with the painter's pen, clipped to rect where it
    // reaches outside it.
    void Draw(QPainter& painter, const QRect& rect, int flags) const;

private:
    QString m_text;
    // Shared between copies: a layout is made once and only read after.
    std::shared_ptr<QTextLayout> m_layout;
    // The line's height (ascent and descent), its width without trailing
    // blanks, and its advance with them.
    qreal m_height = 0;
    qreal m_width = 0;
    qreal m_advance = 0;
};
