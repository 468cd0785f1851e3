#pragma once
// The properties dialogs of schematic components, terminals and drawings as
// the objects see them: values in, values out. The widget code installs the
// dialogs at start-up; a program without them (the symbol-library builder)
// opens none, and a properties command changes nothing.

#include <cstdint>
#include <string>

class QWidget;

struct ComponentProperties {
    std::string linkLabel;
    std::string refDes;
    std::string value;
    bool refDesVisible = true;
    bool valueVisible = true;
    double scale = 1.0; // 0.1 to 10
    std::uint32_t colour = 0;
};

struct SchematicDialogs {
    bool (*editComponent)(QWidget* parent, ComponentProperties& p) = nullptr;
    bool (*editTerminalId)(QWidget* parent, std::int32_t& id) = nullptr;
    bool (*editSubSchematicName)(QWidget* parent, std::string& name) = nullptr;
};

void SetSchematicDialogs(const SchematicDialogs& dialogs);
const SchematicDialogs& GetSchematicDialogs();

// Each opens the installed dialog; on Cancel, or when no dialog is installed,
// it answers false and leaves the values untouched.
// "Edit Component Properties": true and the new values on OK.
bool EditComponentProperties(QWidget* parent, ComponentProperties& p);
// "Edit Terminal ID": true and the new id on OK.
bool EditTerminalId(QWidget* parent, std::int32_t& id);
// "Edit Sub Schematic Name": true and the new name on OK.
bool EditSubSchematicName(QWidget* parent, std::string& name);
