// The fixed worksheets name the results they show by path ("RADIO_LINK.LinkCalc":
// design object, result). In a design made by File > New from the default
// template and in each golden design opened from its file, every plot, text
// and drawing the program lays out must end up bound to that result of that
// design object, and of the kind the view can show: a path that names nothing
// leaves an empty frame on the sheet, with no message to the user.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/wizard/design_wizard_pages.h"
#include "app/workbook_layout.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "platform/deferred_calls.h"
#include "tests/app/settle_design.h"
#include "tests/app/studio_fixture.h"
#include "tests/app/wizard/wizard_test_helpers.h"
#include "views/drawing/font_manager.h"
#include "views/drawing/sheet_geometry.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/plot/plot_trace.h"
#include "views/schematic/block_schematic.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const std::string kGoldenFolder = std::string(QEL_TEST_DATA_DIR) + "/golden/";

// The design object a path's first name stands for; null when no object of
// the design has that name.
ELObject* DesignObjectNamed(QELStudioDoc& doc, const std::string& name) {
    for (int slot = 0; slot < kDesignSlotCount; ++slot)
        if (ELObject* object = doc.Context().GetObject(slot); object && name == object->GetName())
            return object;
    return nullptr;
}

// The object the program put on the sheet for a layout entry.
DrawObject* SheetObjectFor(CNQDoc* sheet, const SheetObjectLayout& layout) {
    for (DrawObject* o = sheet->objects.head; o; o = o->m_pNext) {
        if (layout.kind == SheetObjectKind::BlockSchematic) {
            if (dynamic_cast<QELSchematic*>(o)) return o;
        } else if (auto* plot = dynamic_cast<PlotDocContext*>(o)) {
            if (plot->ResultPath() == layout.resultPath) return o;
        } else if (auto* view = dynamic_cast<ResultViewBase*>(o)) {
            if (view->resultPath == layout.resultPath) return o;
        }
    }
    return nullptr;
}

// The result the view on the sheet shows; for a plot, its first curve.
NQResult* ShownResult(DrawObject* object) {
    if (auto* plot = dynamic_cast<PlotDocContext*>(object)) {
        const PlotDocument* shown = plot->Plot();
        return shown && !shown->Traces().empty() ? shown->Traces().front()->m_result : nullptr;
    }
    if (auto* view = dynamic_cast<ResultViewBase*>(object)) return view->BoundResult();
    return nullptr;
}

bool KindShows(SheetObjectKind kind, int resultType) {
    switch (kind) {
    case SheetObjectKind::Plot:
        return resultType == kResultReal || resultType == kResultDualReal || resultType == kResultSample;
    case SheetObjectKind::ResultText:
        return resultType == kResultFormattedText;
    case SheetObjectKind::ResultSchematic:
        return resultType == kResultString;
    case SheetObjectKind::BlockSchematic:
        return false;
    }
    return false;
}

// Whether the object the program made for the layout entry shows what its
// path means: the named result of the named design object, of a kind the
// view draws; a drawing's result must name a drawing the symbol libraries hold.
::testing::AssertionResult ShowsItsPath(QELStudioDoc& doc, CNQDoc* sheet, const SheetObjectLayout& layout) {
    DrawObject* made = SheetObjectFor(sheet, layout);
    if (layout.kind == SheetObjectKind::BlockSchematic) {
        if (made && made == doc.Bindings().GetBlockSchematic() && doc.Context().GetViews() == &doc.Bindings())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the block schematic is not the design's";
    }
    const std::string path = layout.resultPath ? layout.resultPath : "";
    if (!made) return ::testing::AssertionFailure() << path << ": no object on the sheet";
    const std::string head = path.substr(0, path.find('.'));
    ELObject* owner = DesignObjectNamed(doc, head);
    if (!owner) return ::testing::AssertionFailure() << path << ": the design has no object " << head;
    NQResult* result = ShownResult(made);
    if (!result)
        return ::testing::AssertionFailure()
               << path
               << (doc.FindResultPath(path.c_str(), nullptr) ? ": the view cannot show that result"
                                                             : ": the object has no such result");
    if (result->m_pOwner != static_cast<NQDataSource*>(owner))
        return ::testing::AssertionFailure() << path << ": shows a result of another object";
    if (!KindShows(layout.kind, result->GetResultType()))
        return ::testing::AssertionFailure()
               << path << ": a result of kind " << result->GetResultType() << " the view cannot show";
    if (layout.kind == SheetObjectKind::ResultSchematic) {
        const std::string drawing = static_cast<NQStringResult*>(result)->m_text;
        if (!FindSymbolDrawing(drawing))
            return ::testing::AssertionFailure()
                   << path << ": names the drawing \"" << drawing << "\", which no symbol library holds";
    }
    return ::testing::AssertionSuccess();
}

struct SheetLayoutPaths : StudioFixture, ::testing::WithParamInterface<const char*> {
    // File > New with the wizard left as it opens: the default template,
    // Next through every page, Finish.
    CChildFrame* NewFromDefaultTemplate() {
        WizardServices services;
        services.messages = &box;
        studio.Frame()->SetWizardRunner(
            std::make_unique<ScriptedWizardRunner>(services, [](WizardPropSheet& w) {
                while (w.currentId() != WIZ_PAGE_CHIP && w.button(QWizard::NextButton)->isEnabled()) {
                    if (w.currentId() == WIZ_PAGE_TEMPLATE) {
                        auto* page = static_cast<QELWizInitChipSel*>(w.FindPageById(WIZ_PAGE_TEMPLATE));
                        QListWidgetItem* chosen = page->Templates()->currentItem();
                        EXPECT_EQ(chosen ? chosen->text().toStdString() : "", "default");
                    }
                    Click(w.button(QWizard::NextButton));
                }
                ASSERT_EQ(w.currentId(), WIZ_PAGE_CHIP);
                Click(w.button(QWizard::FinishButton));
            }));
        return studio.Frame()->OnFileNew();
    }
};

TEST_P(SheetLayoutPaths, EveryPlotTextAndDrawingShowsTheResultItsPathNames) {
    StartProgram();
    const std::string design = GetParam();
    CChildFrame* child =
        design.empty() ? NewFromDefaultTemplate()
                       : studio.Frame()->OpenDocumentFile(QString::fromStdString(kGoldenFolder + design));
    ASSERT_NE(child, nullptr) << design;
    QELStudioDoc& doc = *child->Document();
    SettleDesign(doc);
    const auto& layouts = DesignSheetLayouts();
    ASSERT_EQ(doc.Sheets().size(), layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i)
        for (const SheetObjectLayout& layout : layouts[i].objects)
            EXPECT_TRUE(ShowsItsPath(doc, doc.Sheets()[i], layout)) << layouts[i].name;
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
}

INSTANTIATE_TEST_SUITE_P(Designs, SheetLayoutPaths,
                         ::testing::Values("", "lxq3683_fsk_transceiver.qel",
                                           "lxq3683_ask_868_transmit_only.qel", "lxq3687_gfsk_433.qel",
                                           "analyser_preset_and_mask.qel",
                                           "template_868_srd_transmitter.qel"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = *info.param ? info.param : "new_from_default_template";
                             return name.substr(0, name.find('.'));
                         });

} // namespace

// The analyser's text on the Tx Spec sheet has room for its longest lines,
// the messages of a measurement it cannot make: each ends inside the text's
// frame, clear of the set-up drawing beside it, which would cover its end.
TEST(TxSpecSheet, TheAnalysersMessagesHaveRoomBesideTheSetUpDrawing) {
    FreshConfig config;
    RecordingMessageBox box;
    Studio studio;
    ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
    ASSERT_TRUE(DismissStartScreens());
    CChildFrame* child = studio.Frame()->OpenDocumentFile(
        QString::fromStdString(kGoldenFolder + "lxq3683_fsk_transceiver.qel"));
    ASSERT_NE(child, nullptr);
    QELStudioDoc& doc = *child->Document();
    SettleDesign(doc);
    const auto& layouts = DesignSheetLayouts();
    const auto sheet = std::find_if(layouts.begin(), layouts.end(),
                                    [](const SheetLayout& s) { return std::string(s.name) == "Tx Spec"; });
    ASSERT_NE(sheet, layouts.end());
    CNQDoc* page = doc.Sheets()[static_cast<std::size_t>(sheet - layouts.begin())];
    PlotFormattedText* text = nullptr;
    PlotSchematic* drawing = nullptr;
    for (const SheetObjectLayout& layout : sheet->objects) {
        DrawObject* made = SheetObjectFor(page, layout);
        if (layout.kind == SheetObjectKind::ResultText) text = dynamic_cast<PlotFormattedText*>(made);
        if (layout.kind == SheetObjectKind::ResultSchematic) drawing = dynamic_cast<PlotSchematic*>(made);
    }
    ASSERT_TRUE(text && drawing && text->GetResult());
    drawing->RecalcBounds();
    const RECT drawn = drawing->drawing.GetBounds();
    NQFormattedTextResult& lines = *text->GetResult();
    const int line = 5; // below the title, centre, RBW and span, and detector lines
    for (const char* message :
         {"Increase Span to measure 99.0% Bandwidth", "Increase Span to measure -36.0dBm Bandwidth",
          "-36.0dBm Bandwidth: level above the peak", "Lower Signal Level or raise the power"}) {
        SCOPED_TRACE(message);
        lines.SetLine(line, message, 0);
        bool found = false;
        for (const FormattedTextPiece& piece : text->LayoutText()) {
            if (piece.text != message) continue;
            found = true;
            const QFont font = piece.font
                                   ? MakeSheetFont(piece.font->face, piece.font->height, piece.font->weight)
                                   : QFont();
            const double end = piece.at.x + MeasureSheetText(font, piece.text).width();
            EXPECT_LE(end, text->GetBounds().right);
            EXPECT_LT(end, drawn.left);
        }
        EXPECT_TRUE(found);
    }
}
