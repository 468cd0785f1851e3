#pragma once
// The small images of the edit list's icon column, drawn rather than loaded:
// 0 alternate value shown, 1 own value shown, 2 checked, 3 unchecked,
// 4 linked (program value), 5 unlinked (user value, blue), 6 force linked
// (user value refused, red), 7 link to a worksheet, 8 help.

#include <QPainter>
#include <QRect>

constexpr int kEditListIconCount = 9;

// Draws image `index` in a cell 12 pixels wide; nothing for an index outside the set.
void DrawEditListIcon(QPainter& painter, int index, const QRect& cell);
