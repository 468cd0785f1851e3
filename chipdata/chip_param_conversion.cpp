/*
 * Copies a numeric parameter's value, unused state and choices into a ChipParam, and loads a
 * ChipParam into a parameter. LoadChipParam first clears the parameter's library marks. It then
 * passes a chip-fixed value to SetFromChipParam, or sets any other value as editable.
 */
#include "chipdata/chip_param_conversion.h"

#include "core/parameters/el_double.h"

void ChipParam::AssignFromELDouble(const ELDouble& d) {
    value = d.Value();
    // After an assignment the value comes from the parameter, so it is no longer a system default.
    flags &= ~(CP_NOT_GIVEN | CP_RESERVED);
    if (d.HasFlag(ELD_UNUSED))
        flags |= CP_UNDEFINED;
    else
        flags &= ~CP_UNDEFINED;
    if (d.HasFlag(ELD_CHOICES)) {
        list = d.GetChoiceValues();
        // The current value becomes the selection, so a later SetFromChipParam picks the choice
        // nearest to it.
        selected = value;
        flags |= CP_LIST | CP_HAS_SELECTION;
    } else {
        flags &= ~(CP_LIST | CP_HAS_SELECTION);
    }
}

void SetFromChipParam(ELDouble& param, const ChipParam& p, bool notifyViews) {
    double reference = p.value;
    if (p.flags & CP_LIST) {
        // Clears the unused mark and marks the parameter as a library value with choices; it stays
        // editable so that an entry can be picked.
        param.ModifyFlags(ELD_UNUSED, ELD_FROM_LIBRARY | ELD_CHOICES);
        param.SetEditable(true);
        param.SetChoices(p.list.count, p.list.items);
        // A list without entries leaves nothing to choose: the value stands.
        if (p.list.count > 0)
            reference = (p.flags & CP_HAS_SELECTION) ? param.NearestChoice(p.selected) : p.list[0];
    } else {
        param.SetEditable(false);
        param.ModifyFlags(0, ELD_FROM_LIBRARY);
    }
    // Reference and value are set together, so the parameter starts at its library value. For
    // example, a list {2, 4, 8} without a selection gives 2.
    param.SetReferenceValue(reference);
    param.SetValue(reference, notifyViews);
}

void LoadChipParam(ELDouble& param, const ChipParam& p) {
    param.ClearChoices();
    // Clears every library mark first, so nothing set by a previously loaded chip remains.
    param.ModifyFlags(ELD_CHOICES | ELD_FROM_LIBRARY | ELD_UNUSED, 0);
    if (p.flags & CP_FIXED) {
        SetFromChipParam(param, p, true);
    } else {
        param.ModifyFlags(ELD_FROM_LIBRARY, 0);
        param.SetValue(p.value, true);
        if (!param.HasFlag(ELD_EDITABLE)) param.SetEditable(true);
    }
    // Only a parameter that may be unused takes CP_UNDEFINED; any other keeps ELD_UNUSED cleared
    // by the first step.
    if (param.HasFlag(ELD_MAY_BE_UNUSED)) param.SetUnused((p.flags & CP_UNDEFINED) != 0, false, true);
}
