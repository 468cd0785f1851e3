#include "core/ui/edit_list_icons.h"

#include "core/ui/view_keys.h"

#include <QPainterPath>

namespace {

// Two chain links across the cell; broken draws them apart with a gap.
void DrawChain(QPainter& p, const QRectF& box, const QColor& colour, bool broken) {
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    const double cy = box.center().y();
    const double gap = broken ? 1.5 : 0.0;
    p.drawRoundedRect(QRectF(box.left(), cy - 2.5, 6.0 - gap, 5.0), 2.2, 2.2);
    p.drawRoundedRect(QRectF(box.left() + 5.0 + gap, cy - 2.5, 6.0 - gap, 5.0), 2.2, 2.2);
    if (broken) {
        p.drawLine(QPointF(box.left() + 5.5, cy - 5.0), QPointF(box.left() + 5.5, cy - 3.5));
        p.drawLine(QPointF(box.left() + 5.5, cy + 3.5), QPointF(box.left() + 5.5, cy + 5.0));
    }
}

} // namespace

void DrawEditListIcon(QPainter& painter, int index, const QRect& cell, const QColor& background,
                      const QColor& window) {
    if (index < 0 || index >= kEditListIconCount) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double size = std::min(cell.width(), cell.height()) - 1.0;
    const QRectF box(cell.left() + (cell.width() - size) / 2.0, cell.top() + (cell.height() - size) / 2.0,
                     size, size);
    const QColor dark(64, 64, 64);
    // Graphics other than text read at 3:1 against what is behind them and
    // beside them. The window and the list are both light or both dark, so
    // moving the colour away from the one moves it away from the other too.
    const auto line = [&](const QColor& colour) {
        const QColor onList = ReadableOn(colour, background, 3.0);
        return window.isValid() ? ReadableOn(onList, window, 3.0) : onList;
    };
    switch (index) {
    case 0:
    case 1: {
        // A two-way switch: the lever points at the value shown.
        painter.setPen(QPen(dark, 1.0));
        painter.setBrush(index == 0 ? QColor(255, 220, 120) : Qt::white);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        painter.setFont(QFont(painter.font().family(), 6, QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, index == 0 ? "A" : "U");
        break;
    }
    case 2:
    case 3:
        painter.setPen(QPen(dark, 1.0));
        painter.setBrush(Qt::white);
        painter.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));
        if (index == 2) {
            painter.setPen(QPen(Qt::black, 1.6));
            QPainterPath tick;
            tick.moveTo(box.left() + 3.0, box.center().y());
            tick.lineTo(box.left() + 5.0, box.bottom() - 3.0);
            tick.lineTo(box.right() - 2.5, box.top() + 3.0);
            painter.drawPath(tick);
        }
        break;
    case 4:
        DrawChain(painter, box, line(QColor(96, 96, 96)), false);
        break;
    case 5:
        DrawChain(painter, box, line(QColor(0, 0, 255)), true);
        break;
    case 6:
        DrawChain(painter, box, line(QColor(255, 0, 0)), true);
        break;
    case 7: {
        // An arrow into a page: opens the worksheet behind the value.
        painter.setPen(QPen(line(QColor(0, 96, 0)), 1.4));
        const double y = box.center().y();
        painter.drawLine(QPointF(box.left() + 1, y), QPointF(box.right() - 2, y));
        painter.drawLine(QPointF(box.right() - 5, y - 3), QPointF(box.right() - 2, y));
        painter.drawLine(QPointF(box.right() - 5, y + 3), QPointF(box.right() - 2, y));
        break;
    }
    case 8:
        painter.setPen(QPen(QColor(0, 0, 160), 1.0));
        painter.setBrush(QColor(220, 230, 255));
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(QFont(painter.font().family(), 7, QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, "?");
        break;
    }
    painter.restore();
}
