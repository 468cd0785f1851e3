#include "core/ui/shaped_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {

// The offsets of a line of the given height and width inside a rectangle,
// as the painter's own text formatting places it.
qreal OffsetX(const QRectF& r, int flags, qreal width) {
    if (flags & Qt::AlignRight) return r.width() - width;
    if (flags & Qt::AlignHCenter) return (r.width() - width) / 2;
    return 0;
}

qreal OffsetY(const QRectF& r, int flags, qreal height) {
    if (flags & Qt::AlignBottom) return r.height() - height;
    if (flags & Qt::AlignVCenter) return (r.height() - height) / 2;
    return 0;
}

} // namespace

ShapedLine::ShapedLine(const QString& text, const QFont& font, const QPaintDevice* device,
                       Qt::LayoutDirection direction)
    : m_text(text) {
    QString line = text;
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    m_layout = std::make_shared<QTextLayout>(line, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    // The glyphs stay with the layout, so that drawing does not shape again.
    m_layout->setCacheEnabled(true);
    if (line.isEmpty()) {
        // An empty line has the font's height and no width.
        m_height = QFontMetricsF(m_layout->font()).height();
        return;
    }
    m_layout->beginLayout();
    QTextLine shaped = m_layout->createLine();
    // No wrapping: the line is as long as its text.
    shaped.setLineWidth(0x01000000);
    shaped.setPosition(QPointF(0, 0));
    m_height = shaped.ascent() + shaped.descent();
    m_width = shaped.naturalTextWidth();
    m_advance = shaped.horizontalAdvance();
    m_layout->endLayout();
}

QRect ShapedLine::BoundingRect(const QRect& rect, int flags) const {
    const QRectF r(rect);
    return QRectF(r.x() + OffsetX(r, flags, m_width), r.y() + OffsetY(r, flags, m_height), m_width, m_height)
        .toAlignedRect();
}

void ShapedLine::Draw(QPainter& painter, const QRect& rect, int flags) const {
    if (m_text.isEmpty() || !m_layout || painter.pen().style() == Qt::NoPen) return;
    const QRectF r(rect);
    const qreal y = r.y() + OffsetY(r, flags, m_height);
    const QRectF bounds(r.x() + OffsetX(r, flags, m_width), y, m_width, m_height);
    const bool clip = !r.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    // The line is placed by its advance, trailing blanks included.
    m_layout->lineAt(0).draw(&painter, QPointF(r.x() + OffsetX(r, flags, m_advance), y));
    if (clip) painter.restore();
}
