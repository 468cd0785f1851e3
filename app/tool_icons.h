#pragma once
// The pictures of the toolbar's buttons, 16 x 15 pixels, our own drawing,
// in colours that stand out from the palette's window colour (the toolbar's
// background).

#include "res/command_rows.h"

#include <QIcon>
#include <QPalette>

QIcon ToolIconPicture(ToolIcon icon, const QPalette& palette);
