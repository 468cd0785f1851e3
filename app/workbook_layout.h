#pragma once
// The fixed worksheets of a design: their names, whether they need a
// receiver, and the plots, result texts and schematics each one shows.

#include "platform/archive.h"

#include <string>
#include <vector>

class CNQDoc;
class DrawObject;
class QELStudioDoc;

enum class SheetObjectKind {
    BlockSchematic, // the design's block diagram; it sizes itself
    Plot,           // a plot of a result
    ResultText,     // the formatted text of a result
    ResultSchematic // a drawing whose labels show a result's values
};

struct SheetObjectLayout {
    SheetObjectKind kind;
    const char* resultPath = nullptr;
    const char* title = nullptr;
    int helpContext = 0;
    RECT bounds{};
    std::vector<int> tabStops;
};

struct SheetLayout {
    const char* name;
    // The sheet's help topic: F1 on it, a click in the context-help mode
    // where no object of its own has a topic.
    int helpContext;
    std::vector<SheetObjectLayout> objects;
};

// The seven worksheets in the order they are added.
const std::vector<SheetLayout>& DesignSheetLayouts();
// A sheet that shows only results of the receive path (IsReceivePathObject):
// a transmitter-only design hides it.
bool SheetNeedsReceiver(const SheetLayout& sheet);

// The rich-text pages of a design ("Tasks", "Task Notes", "Report") and
// their help topics.
struct PageLayout {
    const char* name;
    int helpContext;
};
const std::vector<PageLayout>& DesignPageLayouts();

// The sheet of a design's sweep or tolerance run, added after the others
// once the design has a study, with its help topic and that of its plots.
inline constexpr const char* kStudySheetName = "Study";
inline constexpr int kStudySheetHelpContext = 20808;
inline constexpr int kStudyPlotHelpContext = 20722;

// The help topic of a design's sheet or page by the name it was added under; 0 for none.
int DesignSheetHelpContext(const std::string& name);

// A new object of the layout on the sheet, with its bounds; null for a kind
// the program cannot show yet.
DrawObject* MakeSheetObject(QELStudioDoc& document, CNQDoc* sheet, const SheetObjectLayout& layout);
