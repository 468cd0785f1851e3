#pragma once
// The pictures of the toolbar's buttons, 16 x 15 pixels, our own drawing.

#include "app/command_table.h"

#include <QIcon>

QIcon ToolIconPicture(ToolIcon icon);
