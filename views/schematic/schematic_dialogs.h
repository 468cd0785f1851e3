#pragma once
// The properties dialogs of schematic components, terminals and drawings.
// InstallSchematicDialogs puts them behind the objects' properties commands.

#include "views/schematic/schematic_dialog_seams.h"

void InstallSchematicDialogs();
