/*
 * Keeps one process-wide set of dialog function pointers, empty until SetSchematicDialogs replaces
 * it whole; each Edit wrapper calls its pointer when set, else answers false.
 */
#include "views/schematic/schematic_dialog_seams.h"

namespace {

SchematicDialogs& Installed() {
    static SchematicDialogs dialogs;
    return dialogs;
}

} // namespace

void SetSchematicDialogs(const SchematicDialogs& dialogs) {
    Installed() = dialogs;
}

const SchematicDialogs& GetSchematicDialogs() {
    return Installed();
}

bool EditComponentProperties(QWidget* parent, ComponentProperties& p) {
    // The && short-circuits, so an unset pointer is never called.
    return Installed().editComponent && Installed().editComponent(parent, p);
}

bool EditTerminalId(QWidget* parent, std::int32_t& id) {
    return Installed().editTerminalId && Installed().editTerminalId(parent, id);
}

bool EditSubSchematicName(QWidget* parent, std::string& name) {
    return Installed().editSubSchematicName && Installed().editSubSchematicName(parent, name);
}
