#pragma once
// Showing and hiding a parameter's edit-list row from the model side.

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_variable.h"

// Shows or hides the row of a parameter; true when its visibility changed.
// A parameter without a row (no edit list attached) changes nothing.
inline bool ShowParameterRow(ELVariable& parameter, bool show) {
    EdListRow* row = parameter.GetRow();
    if (!row || row->IsVisible() == show) return false;
    row->SetVisible(show);
    return true;
}
