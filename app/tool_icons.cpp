/*
 * Draws one toolbar picture into a transparent 16 x 15 pixmap with a QPainter and returns it as an
 * icon. The switch picks the shapes for the given ToolIcon, and None leaves the pixmap empty.
 * Filled shapes keep fixed fills with dark outlines. Strokes and marks that stand directly on the
 * toolbar are passed through ReadableOn against the palette's window colour, so the caller must
 * hand in the palette of the toolbar the icon will sit on.
 */
#include "app/tool_icons.h"

#include "core/ui/view_keys.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon ToolIconPicture(ToolIcon icon, const QPalette& palette) {
    // Pixels that no shape touches stay transparent, so the toolbar shows through around each
    // picture.
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // With antialiasing off, rectangles and lines at integer coordinates fall on whole pixels and
    // stay crisp. Only the "?" turns it back on, for its curve.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Outlines of filled shapes are dark, as paper and folders are; lines
    // drawn alone and the coloured marks stand on the toolbar's background,
    // lightened on a dark desktop: graphics at 3:1, the "?" and "i" at the
    // 4.5:1 of text.
    const QColor background = palette.color(QPalette::Window);
    const QColor ink(40, 40, 40);
    const QColor lineInk = ReadableOn(ink, background, 3.0);
    auto mark = [&background](const QColor& colour) { return ReadableOn(colour, background, 3.0); };
    // ink is the default pen for outlines. The cases that draw loose lines switch to lineInk or to
    // a mark colour themselves.
    p.setPen(ink);
    switch (icon) {
    case ToolIcon::New:
        p.setBrush(Qt::white);
        // The page has its top-right corner cut from (10,1) to (13,4). The two lines below draw
        // the fold of that corner.
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
        break;
    case ToolIcon::Open:
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    case ToolIcon::Save:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        break;
    case ToolIcon::Cut:
        // Rings and blades are bare lines on the background, so they take lineInk rather than ink.
        p.setPen(lineInk);
        p.drawEllipse(2, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        p.drawLine(5, 9, 11, 1);
        p.drawLine(10, 9, 4, 1);
        break;
    case ToolIcon::Copy:
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 9);
        // The second sheet is drawn after the first, so its white fill covers the overlap.
        p.drawRect(6, 5, 8, 9);
        break;
    case ToolIcon::Paste:
        p.setBrush(QColor(180, 140, 80));
        p.drawRect(2, 2, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(6, 6, 8, 8);
        break;
    case ToolIcon::Undo:
    case ToolIcon::Redo: {
        // A curved arrow, turning back (left) for Undo and onwards for Redo.
        const bool back = icon == ToolIcon::Undo;
        // Mirrors about x = 15 for Redo: x(4) gives 4 for Undo and 11 for Redo, and x(1) gives 1
        // or 14.
        auto x = [back](int v) { return back ? v : 15 - v; };
        const QColor arrow = mark(QColor(30, 80, 160));
        p.setPen(QPen(arrow, 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(x(4), 6);
        arc.cubicTo(x(10), 2, x(15), 8, x(9), 13);
        p.drawPath(arc);
        p.setPen(arrow);
        p.setBrush(arrow);
        // The head's tip sits at x(1),6, just beyond the arc's start at x(4),6, so the arrow
        // points outwards from the curve.
        p.drawPolygon(QPolygon({QPoint(x(1), 6), QPoint(x(6), 2), QPoint(x(6), 10)}));
        break;
    }
    case ToolIcon::Print:
        p.setBrush(Qt::lightGray);
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        break;
    case ToolIcon::About:
    case ToolIcon::ContextHelp: {
        // A bold "?" or "i", drawn rather than set in a font: no font is
        // looked up while the window is being made.
        const QColor blue = ReadableOn(QColor(20, 60, 160), background, 4.5);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        if (icon == ToolIcon::ContextHelp) {
            // The "i" is the 2 x 2 dot at the top, a stem from row 5 to 11, a one-pixel serif left
            // of the stem's top, and a 4-pixel foot on row 11.
            p.drawRect(7, 2, 2, 2);
            p.drawRect(7, 5, 2, 7);
            p.drawRect(6, 5, 1, 1);
            p.drawRect(6, 11, 4, 1);
        } else {
            p.setRenderHint(QPainter::Antialiasing, true);
            // FlatCap ends the stroke exactly at (5,5) and (8,10), leaving a gap above the dot at
            // (7,11).
            p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            QPainterPath hook;
            hook.moveTo(5, 5);
            hook.cubicTo(5, 1.5, 11, 1.5, 11, 5);
            hook.cubicTo(11, 7.5, 8, 7.5, 8, 10);
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRect(7, 11, 2, 2);
        }
        break;
    }
    case ToolIcon::DesignWizard:
        p.setPen(QPen(mark(QColor(170, 40, 40)), 2));
        p.drawLine(2, 13, 10, 5);
        // The pen goes back to ink so the yellow circle gets the dark outline of filled shapes.
        p.setPen(ink);
        p.setBrush(QColor(240, 200, 40));
        p.drawEllipse(9, 1, 5, 5);
        break;
    case ToolIcon::TaskMode:
        p.setBrush(QColor(90, 160, 90));
        // Three rows: for y = 2 the box covers rows 1 to 3, and the line runs from x 5 to 14 on
        // row 2.
        for (int y : {2, 7, 12}) {
            p.setPen(ink);
            p.drawRect(1, y - 1, 2, 2);
            p.setPen(lineInk);
            p.drawLine(5, y, 14, y);
        }
        break;
    case ToolIcon::None:
        break;
    }
    return QIcon(pm);
}
