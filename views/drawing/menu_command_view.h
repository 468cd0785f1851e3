#pragma once
// What a drawing object's context menu needs of the view it pops up over:
// the states of the popup's commands and running the chosen one through the
// view's command routing. The workbook's scroll views implement it.

#include "core/parameters/context_menu.h"

class QMenu;

class NQMenuCommandView {
public:
    virtual ~NQMenuCommandView() = default;
    // Sets the enabled and check state of every item of a popup (its
    // QAction data holds the command id).
    virtual void UpdateMenu(QMenu* menu) = 0;
    // Runs a command; false when nobody took it.
    virtual bool RunCommand(int id) = 0;
    // The state of one command; disabled when nobody takes it.
    virtual MenuCommandState CommandStateOf(int id) = 0;
};
