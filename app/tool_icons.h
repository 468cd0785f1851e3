#pragma once
// The pictures of the toolbar's buttons, 16 x 15 pixels, our own drawing.

#include "res/command_rows.h"

#include <QIcon>

QIcon ToolIconPicture(ToolIcon icon);
