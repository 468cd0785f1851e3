// The parameter list's columns are as wide as the captions and values of the
// rows it shows, and its pane opens that wide: at the program's usual window
// sizes no caption or value of a new design is cut, whichever of the shipped
// design templates the wizard started from.

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "core/ui/edit_list_view.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ListColumns : StudioFixture {
    void SetUp() override { StartProgram(); }
};

// The rows whose caption or value the last painting cut.
std::vector<std::string> CutRows(CEdListView* list) {
    list->viewport()->grab(); // paints every shown row
    std::vector<std::string> cut;
    for (EdListRow* row : list->Model().ShownRows()) {
        if (row->IsGroup()) continue;
        if (row->state & EdListRow::kStateCaptionTruncated) cut.push_back("caption " + row->caption);
        if (ELStringSubItem* cell = row->GetTextCell();
            cell && (cell->cellFlags & EdListSubItem::kCellTruncated))
            cut.push_back("value of " + row->caption + ": " + cell->GetText());
    }
    return cut;
}

} // namespace

TEST_F(ListColumns, NoCaptionOrValueIsCutAtTheUsualWindowSizes) {
    ELTemplateLibrary library("WizardDefaults", &box);
    library.SetFile("wizdefaults.ldr");
    std::vector<std::string> names = library.GetModelNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto settings = SettingsFor(DesignSpec{});
        settings->templateObject.reset(library.NewObject());
        ASSERT_EQ(library.LoadModel(settings->templateObject.get(), name.c_str()), 1);
        settings->templateName = name;
        settings->flags |= DS_TEMPLATE_CHOSEN;
        CChildFrame* child = studio.Frame()->NewDesign(std::move(settings));
        ASSERT_NE(child, nullptr);
        for (const QSize size : {QSize(1066, 666), QSize(1600, 1000)}) {
            SCOPED_TRACE(size.width());
            studio.Frame()->resize(size);
            QApplication::processEvents();
            CEdListView* list = child->EditList();
            ASSERT_TRUE(WaitUntil([list] { return list->width() >= list->PaneWidth(); }, 5000))
                << list->width() << " < " << list->PaneWidth();
            const std::vector<std::string> cut = CutRows(list);
            EXPECT_TRUE(cut.empty()) << cut.front();
        }
        ASSERT_TRUE(child->CloseDesign());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
