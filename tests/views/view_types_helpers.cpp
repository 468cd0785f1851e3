// The view tests read worksheets holding plots and schematic objects and open
// the properties dialogs, as the program does once its types are registered.
#include "views/workbook/view_types.h"

namespace {

const bool kViewTypesRegistered = (RegisterViewTypes(), true);

} // namespace
