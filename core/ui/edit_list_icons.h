#pragma once
// The small images of the edit list's icon column, drawn rather than loaded:
// 0 alternate value shown, 1 own value shown, 2 checked, 3 unchecked,
// 4 linked (program value), 5 unlinked (user value, blue), 6 force linked
// (user value refused, red), 7 link to a worksheet, 8 help.

#include <QColor>
#include <QPainter>
#include <QRect>

constexpr int kEditListIconCount = 9;

// Draws image `index` in a cell 12 pixels wide on `background`; nothing for
// an index outside the set. The line drawings (the chains and the arrow)
// keep their hue and are lightened or darkened until they stand out at 3:1
// from the background and from the window colour around the list (on a dark
// desktop the window is lighter than the list, and a line that only just
// read on the list was lost beside it); the switches, boxes and help sign
// carry their own fill.
void DrawEditListIcon(QPainter& painter, int index, const QRect& cell, const QColor& background = Qt::white,
                      const QColor& window = QColor());
