#pragma once
// The properties dialogs of schematic components, terminals and drawings.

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

// "Edit Component Properties": true and the new values on OK.
bool EditComponentProperties(QWidget* parent, ComponentProperties& p);
// "Edit Terminal ID": true and the new id on OK.
bool EditTerminalId(QWidget* parent, std::int32_t& id);
// "Edit Sub Schematic Name": true and the new name on OK.
bool EditSubSchematicName(QWidget* parent, std::string& name);
