// A design opens by one path, with or without windows: it is read, wired and
// computed by the document, and a window then only shows what was computed.
// Opened both ways, every golden design has the same parameter texts, the
// same results on every worksheet and the same labels for its drawings.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/workbook_layout.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/parameters/string_source.h"
#include "core/ui/text_logging_view.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "tests/app/settle_design.h"
#include "tests/app/studio_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kGoldenFolder = std::string(QEL_TEST_DATA_DIR) + "/golden/";

std::string Values(const Vector<double>& v) {
    std::string out;
    for (int i = 0; i < v.count; ++i)
        out += Format("%.17g ", v[i]);
    return out;
}

// What a result holds, whatever its kind; a curve with its companions.
std::string ResultText(NQResult* r) {
    if (!r) return "<none>";
    std::string out = Format("type %d state %d: ", r->GetResultType(), r->m_state);
    if (auto* s = dynamic_cast<NQStringResult*>(r)) return out + s->m_text;
    if (auto* t = dynamic_cast<NQFormattedTextResult*>(r)) {
        for (const NQTextLine& line : t->m_lines)
            out += line.text + "\n";
        return out;
    }
    if (auto* d = dynamic_cast<NQDualRealResult*>(r))
        return out + Values(d->m_values) + "| " + Values(d->m_secondValues);
    for (NQResult* c = r; c; c = c->m_pNextCompanion)
        if (auto* real = dynamic_cast<NQRealResult*>(c)) out += Values(real->m_values) + "| ";
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Every parameter text, result and label of the design, by name.
std::map<std::string, std::string> Snapshot(QELStudioDoc& doc) {
    std::map<std::string, std::string> out;
    for (ELObject* object : doc.Context().GetObjects()) {
        if (!object) continue;
        for (NQSymbol* s = object->FirstChild(); s; s = object->NextChild(s)) {
            if (auto* text = dynamic_cast<NQStringSource*>(s); text && s->IsVariable())
                out[s->GetFullName()] = text->GetText();
            else if (NQResult* r = s->AsResult())
                out[s->GetFullName()] = ResultText(r);
        }
        for (const ELLabelRow& row : object->GetLabelRows())
            out[std::string(object->GetName()) + " label " + row.component] =
                Format("mode %d ", row.mode) + (row.text ? row.text->GetText() : std::string());
    }
    // The results the worksheets show, those made on demand included.
    for (const SheetLayout& sheet : DesignSheetLayouts())
        for (const SheetObjectLayout& item : sheet.objects)
            if (item.resultPath)
                out[std::string("sheet ") + item.resultPath] =
                    ResultText(doc.FindResultPath(item.resultPath, nullptr));
    return out;
}

struct OpenDesign : StudioFixture {};

} // namespace

TEST_F(OpenDesign, EveryGoldenDesignComputesTheSameWithAndWithoutAWindow) {
    StartProgram();
    int designs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kGoldenFolder)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".qel") continue;
        SCOPED_TRACE(path);
        ++designs;

        RecordingMessageBox headlessBox;
        RecordingMessageLog headlessLog;
        QELStudioDoc headless;
        headless.SetMessageBox(&headlessBox);
        headless.SetMessageWindow(&headlessLog);
        auto bytes = ReadWholeFile(path);
        ASSERT_TRUE(bytes);
        headless.LoadBytes(std::move(*bytes), path);
        headless.SetPathName(path);
        headless.OpenDesign();
        ASSERT_TRUE(headless.IsDesignOpen());
        // The worksheets' results asked for by name, as the plots ask for them.
        Snapshot(headless);
        SettleDesign(headless);

        CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(path));
        ASSERT_NE(child, nullptr);
        QELStudioDoc& shown = *child->Document();
        EXPECT_TRUE(shown.IsDesignOpen());
        SettleDesign(shown);

        const auto without = Snapshot(headless);
        const auto with = Snapshot(shown);
        EXPECT_GT(without.size(), 100u);
        EXPECT_EQ(without.size(), with.size());
        for (const auto& [name, value] : without) {
            auto it = with.find(name);
            if (it == with.end()) {
                ADD_FAILURE() << name << " only without a window";
                continue;
            }
            EXPECT_EQ(value, it->second) << name;
        }
        EXPECT_TRUE(headlessBox.Boxes().empty());
        EXPECT_EQ(Trimmed(headlessLog.Text()), Trimmed(child->MessageWindow()->toPlainText().toStdString()));
        CloseDesign(child);
    }
    EXPECT_GE(designs, 8);
}

TEST_F(OpenDesign, TheOpeningPassWritesItsMessagesIntoTheWindowNotIntoBoxes) {
    StartProgram();
    // A design whose data rate is 0: its packet and power objects refuse it.
    QELStudioDoc made;
    RecordingMessageBox madeBox;
    made.SetMessageBox(&madeBox);
    auto bytes = ReadWholeFile(kGoldenFolder + "lxq3683_fsk_transceiver.qel");
    ASSERT_TRUE(bytes);
    made.LoadBytes(std::move(*bytes), "made.qel");
    made.Context().GetSettings().dataRate = 0;
    QTemporaryDir folder;
    const std::string path = folder.filePath("no_data_rate.qel").toStdString();
    ASSERT_TRUE(WriteFileAtomic(path, made.StoreBytes()));

    CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(child, nullptr);
    SettleDesign(*child->Document());
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
    const std::string log = child->MessageWindow()->toPlainText().toStdString();
    EXPECT_NE(log.find("\"Data Rate\" must be greater than 0"), std::string::npos) << log;
    CloseDesign(child);
}

// Each step of opening a design and showing it in its window runs once, a
// file opened as a new design made: the rows, the wiring, the full pass, the
// rows' layout, the tasks page and the search for the programming tool.
TEST_F(OpenDesign, EachStepRunsOncePerOpen) {
    StartProgram();
    auto once = [](const QELStudioDoc& doc) {
        const QELStudioDoc::OpenSteps& s = doc.OpenStepCounts();
        EXPECT_TRUE(doc.IsDesignOpen());
        EXPECT_EQ(s.editListBuilds, 1);
        EXPECT_EQ(s.wirings, 1);
        EXPECT_EQ(s.fullPasses, 1);
        EXPECT_EQ(s.listLayouts, 1);
        EXPECT_EQ(s.tasksPageLoads, 1);
        EXPECT_EQ(s.programmerSearches, 1);
    };
    CChildFrame* opened = studio.Frame()->OpenDocumentFile(
        QString::fromStdString(kGoldenFolder + "lxq3683_fsk_transceiver.qel"));
    ASSERT_NE(opened, nullptr);
    {
        SCOPED_TRACE("opened");
        once(*opened->Document());
    }
    CloseDesign(opened);
    CChildFrame* made = NewDesign();
    ASSERT_NE(made, nullptr);
    {
        SCOPED_TRACE("new");
        once(*made->Document());
    }
    CloseDesign(made);
}
