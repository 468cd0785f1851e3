#pragma once
// Puts the plot and schematic objects into the drawing factory and the
// widget dialogs behind the drawing objects' properties commands. Every
// program that opens worksheets or edits drawings calls it once before;
// calling it again does nothing.

void RegisterViewTypes();
