// Sweeps and tolerance runs from the user's side: the results the Study sheet
// plots, the study kept in the design file, and Tools > Sweep... and
// Tolerance... driven through the menus with the progress meter and Cancel.

#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/studio_app.h"
#include "app/study_dialog.h"
#include "app/study_launch.h"
#include "app/workbook_layout.h"
#include "core/parameters/templates.h"
#include "design/design_figures.h"
#include "design/study_results.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/app/context_menus.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/design_fixture.h"
#include "views/drawing/sheet_geometry.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/plot/plot_trace.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

StudySample Sample(std::vector<std::optional<double>> figures, std::vector<std::string> messages = {}) {
    StudySample s;
    s.figures = std::move(figures);
    s.messages = std::move(messages);
    return s;
}

// The chip's amounts in the dialog are in its fixed units (MHz/V, mA,
// ppm) and written with them; the run draws from them what the study's text
// with the unit, or the bare number in Hz/V, A and ppm, draws.
TEST(StudyDialogChip, AmountsInTheirUnitsDrawWhatTheTextDraws) {
    DesignStudy start;
    start.kind = DesignStudy::kTolerance;
    StudyDialog dialog(DesignStudy::kTolerance, {}, start, nullptr, nullptr);
    const char* const entries[] = {"5", "0.2", "10"};
    for (int i = 0; i < 3; ++i) {
        dialog.ChipShape(i)->setCurrentIndex(StudySpread::kNormal);
        dialog.ChipPercent(i)->setChecked(false);
        dialog.ChipAmount(i)->setText(QString::fromLatin1(entries[i]));
    }
    dialog.Samples()->setValue(6);
    dialog.Seed()->setText(QStringLiteral("7"));
    dialog.Figures()->addItem(QString());
    QListWidgetItem* item = dialog.Figures()->item(dialog.Figures()->count() - 1);
    item->setData(Qt::UserRole, QStringLiteral("LF_CPP_3C.Phase Margin"));
    item->setCheckState(Qt::Checked);
    std::string why;
    const std::optional<DesignStudy> fromDialog = dialog.Study(why);
    ASSERT_TRUE(fromDialog) << why;
    const std::string written = WriteDesignStudy(*fromDialog);
    EXPECT_NE(written.find("chip vco gain = normal 5 MHz/V\nchip charge pump current = normal 0.2 mA\n"
                           "chip crystal = normal 10 ppm\n"),
              std::string::npos)
        << written;
    const std::string head = "kind tolerance\nseed 7\nsamples 6\nfigure LF_CPP_3C.Phase Margin\n";
    const std::optional<DesignStudy> withUnits =
        ReadDesignStudy(head + "chip vco gain = normal 5 MHz/V\nchip charge pump current = normal 0.2 mA\n"
                               "chip crystal = normal 10 ppm\n",
                        why);
    const std::optional<DesignStudy> bare =
        ReadDesignStudy(head + "chip vco gain = normal 5000000\nchip charge pump current = normal 0.0002\n"
                               "chip crystal = normal 10\n",
                        why);
    ASSERT_TRUE(withUnits && bare) << why;
    // Opened again, the dialog shows the amounts in its units.
    dialog.SetStudy(*bare);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.ChipAmount(i)->text().toStdString(), entries[i]);

    ScopedTemplateManager templates(&ShippedTemplates());
    const std::optional<std::vector<BYTE>> bytes = ReadWholeFile(kGolden);
    ASSERT_TRUE(bytes);
    const StudyOutcome a = StudyRun::RunHere(*bytes, *fromDialog, nullptr);
    const StudyOutcome b = StudyRun::RunHere(*bytes, *withUnits, nullptr);
    const StudyOutcome c = StudyRun::RunHere(*bytes, *bare, nullptr);
    ASSERT_EQ(a.refusal, "");
    ASSERT_EQ(a.samples.size(), 6u);
    ASSERT_EQ(b.samples.size(), 6u);
    ASSERT_EQ(c.samples.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a.samples[i].inputs, b.samples[i].inputs);
        EXPECT_EQ(a.samples[i].inputs, c.samples[i].inputs);
    }
    // The gain spreads by megahertz per volt, not by hertz per volt.
    ASSERT_EQ(a.inputNames.front(), "VCO gain");
    double most = 0;
    for (std::size_t i = 1; i < 6; ++i)
        most = std::max(most, std::fabs(a.samples[i].inputs[0] - a.samples[0].inputs[0]));
    EXPECT_GT(most, 1e5);
}

// ---- What the sheet plots ----

// ---- The study in the design file ----

struct StudyInTheFile : ::testing::Test {
    StudyInTheFile() : templates(&ShippedTemplates()), installed(&calls) { doc.SetMessageBox(&box); }
    void OpenGolden(QELStudioDoc& d) {
        auto bytes = ReadWholeFile(kGolden);
        ASSERT_TRUE(bytes);
        d.SetMessageBox(&box);
        d.LoadBytes(std::move(*bytes), kGolden);
        d.OpenDesign();
    }
    static StudyOutcome Finished(bool cancelled) {
        StudyOutcome o;
        o.study.kind = DesignStudy::kTolerance;
        o.study.seed = 7;
        o.study.samples = 2;
        StudyInput input;
        input.path = "PLL.Charge Pump Current";
        input.spread = {StudySpread::kNormal, true, 5};
        o.study.inputs = {input};
        o.study.figures = {"Report.Lock Detect Time"};
        o.study.limits = {{"Report.Lock Detect Time", "<", 1e-3}};
        o.samples = {Sample({1e-4}), Sample({2e-4})};
        o.cancelled = cancelled;
        return o;
    }
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    QELStudioDoc doc;
};

TEST_F(StudyInTheFile, AFinishedRunKeepsItsSetUpWhichSavesAndOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(doc));
    const std::vector<BYTE> before = doc.StoreBytes();
    EXPECT_EQ(before, *ReadWholeFile(kGolden)); // a design without a study keeps its bytes
    doc.SetModifiedFlag(0);

    // A run cancelled before any sample was done leaves the design as it was.
    StudyOutcome none = Finished(true);
    none.samples.clear();
    doc.AdoptStudyOutcome(none);
    EXPECT_FALSE(doc.Study());
    EXPECT_FALSE(doc.NeedsSaving());
    EXPECT_EQ(doc.StoreBytes(), before);

    doc.AdoptStudyOutcome(Finished(false));
    ASSERT_TRUE(doc.Study());
    EXPECT_TRUE(doc.NeedsSaving());
    const std::vector<BYTE> with = doc.StoreBytes();
    EXPECT_GT(with.size(), before.size());

    QELStudioDoc reopened;
    reopened.SetMessageBox(&box);
    reopened.LoadBytes(with, "with_study.qel");
    reopened.OpenDesign();
    ASSERT_TRUE(reopened.Study());
    EXPECT_EQ(*reopened.Study(), Finished(false).study);
    EXPECT_EQ(reopened.StoreBytes(), with);
}

TEST_F(StudyInTheFile, AStudyRecordThatDoesNotReadLeavesTheDesignWithoutAStudy) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(doc));
    doc.AdoptStudyOutcome(Finished(false));
    std::vector<BYTE> bytes = doc.StoreBytes();
    const std::string good = WriteDesignStudy(*doc.Study());
    const std::string bad = "kind nonsense";
    // The record is the last item: its text in place of the good one's, same length.
    std::string damaged = bad + std::string(good.size() - bad.size(), '\n');
    damaged[bad.size()] = '\n';
    ASSERT_EQ(damaged.size(), good.size());
    std::copy(damaged.begin(), damaged.end(), bytes.end() - static_cast<std::ptrdiff_t>(good.size()));
    QELStudioDoc other;
    other.SetMessageBox(&box);
    other.LoadBytes(bytes, "damaged.qel");
    EXPECT_FALSE(other.Study());
}

// A study is checked when a run is set up, never when it is read: a stored
// study a run would now refuse, written as a user writes one, opens and saves
// unchanged, and its run is refused with the reason.
TEST_F(StudyInTheFile, AStoredStudyASetUpWouldRefuseOpensAndSavesUnchanged) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(doc));
    doc.AdoptStudyOutcome(Finished(false));
    std::vector<BYTE> bytes = doc.StoreBytes();
    const std::string good = WriteDesignStudy(*doc.Study());
    // C1 is computed while Specify is Bandwidth & Phase Margin.
    std::string kept = "# as written\nkind  sweep\ninput LF_CPP_3C.C1 = list 1e-9\n"
                       "limit Report.Lock Detect Time < 1m\n";
    ASSERT_LT(kept.size(), good.size());
    kept += std::string(good.size() - kept.size() - 1, '#') + "\n";
    std::copy(kept.begin(), kept.end(), bytes.end() - static_cast<std::ptrdiff_t>(good.size()));
    QELStudioDoc other;
    other.SetMessageBox(&box);
    other.LoadBytes(bytes, "kept.qel");
    other.OpenDesign();
    ASSERT_TRUE(other.Study());
    EXPECT_EQ(other.StoreBytes(), bytes);
    const StudyOutcome outcome = StudyRun::RunHere(bytes, *other.Study(), nullptr);
    EXPECT_EQ(outcome.refusal, "Input LF_CPP_3C.C1: \"C1\" is not an input: calculated while Specify is "
                               "Bandwidth & Phase Margin");
}

// ---- Tools > Sweep... and Tolerance... as the user runs them ----

struct StudyCommands : StudioFixture {
    void SetUp() override {
        StartProgram();
        child = NewDesign();
        ASSERT_NE(child, nullptr);
        frame = studio.Frame();
        ASSERT_TRUE(WaitUntil([this] { return !frame->AnyCalculating(); }, 20000));
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // The Tools menu opened by its keys and the item chosen with the arrows and Enter.
    void ChooseToolsItem(unsigned id) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, 't',
                        Qt::AltModifier);
        QMenu* tools = nullptr;
        for (QAction* top : frame->menuBar()->actions())
            if (top->text() == QStringLiteral("&Tools")) tools = top->menu();
        ASSERT_NE(tools, nullptr);
        ASSERT_TRUE(WaitUntil([tools] { return tools->isVisible(); }, 5000));
        for (int i = 0; i < tools->actions().size() && tools->activeAction() != frame->Action(id); ++i)
            QTest::keyClick(tools, Qt::Key_Down);
        ASSERT_EQ(tools->activeAction(), frame->Action(id));
        QTest::keyClick(tools, Qt::Key_Return);
    }
    std::string FigurePath(const std::string& name) const {
        for (const DesignFigure& f : CollectDesignFigures(child->Document()->Context()))
            if (f.name == name) return StudyDialog::FigurePath(f);
        ADD_FAILURE() << "no figure " << name;
        return {};
    }
    static void Check(StudyDialog* d, const std::string& path) {
        QListWidget* list = d->Figures();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString().toStdString() == path)
                list->item(i)->setCheckState(Qt::Checked);
    }
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;
};

TEST_F(StudyCommands, ASweepFromTheToolsMenuDrawsItsFigureOnTheStudySheet) {
    const std::string bandwidth = FigurePath("Loop Bandwidth");
    const std::string margin = FigurePath("Phase Margin");
    // Computed while Specify is Bandwidth & Phase Margin, and by the link.
    const std::string c1 = FigurePath("C1");
    const std::string linkMargin = FigurePath("Link Margin");
    ModalSteps steps;
    steps.On<StudyDialog>("sweep", [&](StudyDialog* d) {
        // The Input list offers only inputs.
        EXPECT_NE(d->InputPath(0)->findText(QString::fromStdString(bandwidth)), -1);
        EXPECT_EQ(d->InputPath(0)->findText(QString::fromStdString(c1)), -1);
        EXPECT_EQ(d->InputPath(0)->findText(QString::fromStdString(linkMargin)), -1);
        d->InputPath(0)->setEditText(QString::fromStdString(bandwidth));
        d->Scale(0)->setCurrentIndex(StudyRange::kLinear);
        d->From(0)->setText(QStringLiteral("20k"));
        d->To(0)->setText(QStringLiteral("60k"));
        d->Points(0)->setValue(3);
        Check(d, margin);
        ClickButton(ButtonNamed(d, QStringLiteral("Run")));
    });
    // The tabs shown before the run (the Tasks page's among them) stay shown.
    const ScrollTab* strip = child->WorkbookView()->Strip();
    auto shownTabs = [strip] {
        QStringList names;
        for (int i = 0; i < strip->TabCount(); ++i)
            if (strip->Tab(i)->visible) names << strip->Tab(i)->name;
        return names;
    };
    const QStringList before = shownTabs();
    ASSERT_TRUE(before.contains(QStringLiteral("Tasks")));
    ASSERT_NO_FATAL_FAILURE(ChooseToolsItem(ID_STUDY_SWEEP));
    QELStudioDoc* doc = child->Document();
    ASSERT_TRUE(WaitUntil([doc] { return doc->Study().has_value(); }, 60000));
    EXPECT_EQ(doc->Study()->kind, DesignStudy::kSweep);
    EXPECT_EQ(child->WorkbookView()->Strip()->GetSelectedTabName(), QString::fromLatin1(kStudySheetName));
    for (const QString& name : before)
        EXPECT_TRUE(shownTabs().contains(name)) << name.toStdString() << " was hidden by the run";

    // The sheet's plot shows the figure's curve over the three swept values.
    StudyResults* results = doc->GetStudyResults();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->FigureResults().size(), 1u);
    auto* curve = dynamic_cast<NQRealResult*>(results->FigureResults()[0]);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->m_values.count, 3);
    ASSERT_NE(curve->GetRange(), nullptr);
    EXPECT_DOUBLE_EQ(curve->GetRange()->ValueAt(0), 20e3);
    EXPECT_DOUBLE_EQ(curve->GetRange()->ValueAt(2), 60e3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(curve->m_values[i])) << i;
    int plots = 0;
    CNQView* sheetView = qobject_cast<CNQView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(sheetView, nullptr);
    for (DrawObject* o = sheetView->Sheet()->objects.head; o; o = o->m_pNext)
        if (auto* plot = dynamic_cast<PlotDocContext*>(o)) {
            ++plots;
            ASSERT_NE(plot->Plot(), nullptr);
            ASSERT_NE(plot->Plot()->HeadTrace(), nullptr);
            EXPECT_TRUE(plot->Plot()->HeadTrace()->m_hasData);
            // The plot's own tools work on it: Copy Data from its menu puts its
            // table on the clipboard, the figure's column headed by its name.
            QApplication::clipboard()->clear();
            const QPoint at = sheetView->Mapping().ToDevice(NormalizeRect(plot->rect)).center();
            ASSERT_TRUE(ChooseFromContextMenu(sheetView->viewport(), at, QStringLiteral("Copy Data")));
            const QString table = QApplication::clipboard()->text();
            EXPECT_TRUE(table.startsWith(QStringLiteral("Loop Bandwidth (Hz)\tPhase Margin (deg)\n")))
                << table.toStdString();
        }
    EXPECT_EQ(plots, 1);
}

// A name box offers the names that hold the typed words in a list to choose
// from and fills in none by itself: "Loop" and Tab leave "Loop", which Run
// refuses, naming it; a name chosen from the list with the keys is taken.
// The Limits table's Figure box refuses a name it does not list alike.
TEST_F(StudyCommands, ANameBoxTakesOnlyANameOfTheDesign) {
    const std::vector<DesignFigure> figures = CollectDesignFigures(child->Document()->Context());
    const std::string bandwidth = FigurePath("Loop Bandwidth");
    // Keys go where the user's would: to the open list, else to the focus.
    auto keys = [](QWidget* fallback) {
        QWidget* popup = QApplication::activePopupWidget();
        return popup ? popup : QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    };
    RecordingMessageBox said;
    StudyDialog sweep(DesignStudy::kSweep, figures, DesignStudy{}, nullptr, &said, frame);
    sweep.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sweep));
    QComboBox* box = sweep.InputPath(0);
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([box] { return box->lineEdit()->hasFocus(); }, 5000));
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Loop"));
    QAbstractItemView* popup = box->completer()->popup();
    ASSERT_TRUE(WaitUntil([popup] { return popup->isVisible(); }, 5000));
    // The list holds the names with "loop" in them, and only names of the box.
    const QAbstractItemModel* offered = box->completer()->completionModel();
    ASSERT_GE(offered->rowCount(), 1);
    for (int i = 0; i < offered->rowCount(); ++i) {
        const QString name = offered->index(i, 0).data().toString();
        EXPECT_TRUE(name.contains(QStringLiteral("loop"), Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_NE(box->findText(name), -1) << name.toStdString();
    }
    QTest::keyClick(keys(box), Qt::Key_Tab);
    EXPECT_EQ(box->currentText(), QStringLiteral("Loop"));
    sweep.From(0)->setText(QStringLiteral("20k"));
    sweep.To(0)->setText(QStringLiteral("60k"));
    Check(&sweep, FigurePath("Phase Margin"));
    ClickButton(ButtonNamed(&sweep, QStringLiteral("Run")));
    EXPECT_TRUE(sweep.isVisible());
    ASSERT_EQ(said.Boxes().size(), 1u);
    EXPECT_EQ(said.Boxes()[0].text,
              "Input 1: \"Loop\" is not a parameter of the design; choose one from the list");

    // Chosen from the list: the whole name.
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("loop band"));
    ASSERT_TRUE(WaitUntil([popup] { return popup->isVisible(); }, 5000));
    ASSERT_EQ(offered->rowCount(), 1);
    QTest::keyClick(keys(box), Qt::Key_Down);
    QTest::keyClick(keys(box), Qt::Key_Return);
    EXPECT_EQ(box->currentText().toStdString(), bandwidth);
    std::string why;
    const std::optional<DesignStudy> study = sweep.Study(why);
    ASSERT_TRUE(study) << why;
    EXPECT_EQ(study->inputs.at(0).path, bandwidth);

    DesignStudy oneLimit;
    oneLimit.limits.emplace_back();
    StudyDialog tolerance(DesignStudy::kTolerance, figures, oneLimit, nullptr, &said, frame);
    tolerance.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tolerance));
    auto* figure = qobject_cast<QComboBox*>(tolerance.Limits()->cellWidget(0, 0));
    ASSERT_NE(figure, nullptr);
    QTest::mouseClick(figure->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(figure->lineEdit(), QStringLiteral("Margin"));
    QTest::keyClick(keys(figure), Qt::Key_Tab);
    EXPECT_EQ(figure->currentText(), QStringLiteral("Margin"));
    ClickButton(ButtonNamed(&tolerance, QStringLiteral("Run")));
    EXPECT_TRUE(tolerance.isVisible());
    ASSERT_EQ(said.Boxes().size(), 2u);
    EXPECT_EQ(said.Boxes()[1].text,
              "Limit 1: \"Margin\" is not a figure of the design; choose one from the list");
}

// The figures' list narrows to the names that hold the typed words, as the
// name boxes do; and a set-up opened again and run gives its figures in the
// same order, so the Study sheet places the same plots alike (the limits'
// figures, checked when the dialog opens again, used to move to the front).
TEST_F(StudyCommands, TheFiguresListNarrowsAndKeepsItsOrder) {
    const std::vector<DesignFigure> figures = CollectDesignFigures(child->Document()->Context());
    RecordingMessageBox said;
    StudyDialog dialog(DesignStudy::kTolerance, figures, DesignStudy{}, nullptr, &said, frame);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QListWidget* list = dialog.Figures();
    QTest::mouseClick(dialog.FigureFilter(), Qt::LeftButton);
    QTest::keyClicks(dialog.FigureFilter(), QStringLiteral("phase marg"));
    int shown = 0;
    for (int i = 0; i < list->count(); ++i) {
        const bool holds = list->item(i)->text().contains(QStringLiteral("phase marg"), Qt::CaseInsensitive);
        EXPECT_EQ(list->item(i)->isHidden(), !holds) << list->item(i)->text().toStdString();
        shown += holds ? 1 : 0;
    }
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, list->count() / 10);
    QTest::keyClick(dialog.FigureFilter(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog.FigureFilter(), Qt::Key_Delete);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(list->item(i)->isHidden());

    // A figure late in the list checked, a limit on one early in it.
    const std::string early = FigurePath("Loop Bandwidth");
    const std::string late = FigurePath("Link Margin");
    DesignStudy start;
    start.kind = DesignStudy::kTolerance;
    start.partTolerances = true;
    start.limits = {{early, ">", 1}};
    dialog.SetStudy(start);
    Check(&dialog, late);
    std::string why;
    const std::optional<DesignStudy> first = dialog.Study(why);
    ASSERT_TRUE(first) << why;
    dialog.SetStudy(*first);
    const std::optional<DesignStudy> again = dialog.Study(why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->figures, first->figures);
    EXPECT_EQ(first->figures.size(), 2u);
}

// Cancelled halfway, a run shows the samples done up to the first one not
// done, and its summary says where it was cut; the design keeps its values.
TEST_F(StudyCommands, AToleranceRunCancelledHalfwayShowsTheSamplesDone) {
    QELStudioDoc* doc = child->Document();
    doc->SetModifiedFlag(0);
    const std::optional<double> jitterBefore = [&]() -> std::optional<double> {
        const std::vector<DesignFigure> figures = CollectDesignFigures(doc->Context());
        const DesignFigure* f = FindDesignFigure(figures, FigurePath("Brick Wall Phase Jitter"));
        return f ? f->value : std::nullopt;
    }();
    // Two workers, as Tools > Options sets them.
    ASSERT_NE(QELStudioApp::Instance(), nullptr);
    QELStudioApp::Instance()->WriteSettingInt(QString::fromLatin1(kStudyWorkersSetting), 2);
    const std::string current = FigurePath("Icp");
    const std::string jitter = FigurePath("Brick Wall Phase Jitter");
    bool cancelled = false;
    ModalSteps steps;
    steps.On<StudyDialog>("tolerance", [&](StudyDialog* d) {
        ClickButton(ButtonNamed(d, QStringLiteral("Add")));
        ASSERT_EQ(d->Spreads()->rowCount(), 1);
        d->InputPath(0)->setEditText(QString::fromStdString(current));
        d->Spreads()->item(0, 2)->setText(QStringLiteral("5"));
        d->PartTolerances()->setChecked(true);
        d->Samples()->setValue(400);
        d->Seed()->setText(QStringLiteral("11"));
        Check(d, jitter);
        ClickButton(ButtonNamed(d, QStringLiteral("Run")));
    });
    steps.On<ProgressDialog>("progress", [&](ProgressDialog* p) {
        // Cancel once the run is well under way, as the user would.
        ASSERT_TRUE(WaitUntil([p] { return p->Bar()->value() >= 10; }, 60000));
        EXPECT_LT(p->Bar()->value(), 100);
        ClickButton(p->CancelButton());
        cancelled = true;
    });
    ASSERT_NO_FATAL_FAILURE(ChooseToolsItem(ID_STUDY_TOLERANCE));
    ASSERT_TRUE(WaitUntil([&] { return cancelled && !QApplication::activeModalWidget(); }, 60000));
    EXPECT_FALSE(frame->AnyCalculating());
    ASSERT_TRUE(doc->Study());
    EXPECT_EQ(doc->Study()->samples, 400);
    StudyResults* results = doc->GetStudyResults();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(results->Outcome());
    const StudyOutcome& outcome = *results->Outcome();
    EXPECT_TRUE(outcome.cancelled);
    const std::size_t k = outcome.samples.size();
    EXPECT_GE(k, 1u);
    EXPECT_LT(k, 400u);
    // The summary names what ran and says where it was cut.
    EXPECT_EQ(results->SummaryLine(0), "Tolerance run of 400 samples, seed 11");
    std::vector<std::string> summary;
    for (int i = 0; i < results->SummaryLineCount(); ++i)
        summary.push_back(results->SummaryLine(i));
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Spread: " + current + " = normal 5 %"),
              summary.end());
    EXPECT_NE(std::find(summary.begin(), summary.end(), "Cut at sample " + std::to_string(k) + " of 400"),
              summary.end());
    ASSERT_FALSE(results->FigureResults().empty());
    EXPECT_EQ(child->WorkbookView()->Strip()->GetSelectedTabName(), QString::fromLatin1(kStudySheetName));
    // The run worked on copies: the design's own figures are as they were.
    const std::vector<DesignFigure> figures = CollectDesignFigures(doc->Context());
    const DesignFigure* shown = FindDesignFigure(figures, jitter);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value, jitterBefore);
}

// Tools > Options sets the workers of a run in the window, a setting of the
// program (not of the design): typed in its box, kept when OK is pressed.
TEST_F(StudyCommands, TheOptionsSetTheWorkersOfARun) {
    QELStudioApp* app = QELStudioApp::Instance();
    ASSERT_NE(app, nullptr);
    const QString key = QString::fromLatin1(kStudyWorkersSetting);
    app->WriteSettingInt(key, 0);
    const std::vector<BYTE> before = child->Document()->StoreBytes();
    QString shown;
    ModalSteps steps;
    steps.On<OptionsDialog>("options", [&](OptionsDialog* d) {
        ASSERT_TRUE(WaitUntil([d] { return d->isVisible(); }, 5000));
        shown = d->Workers()->text();
        d->Workers()->setFocus();
        QTest::keyClick(d->Workers(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->Workers(), QStringLiteral("3"));
        QTest::keyClick(d->Workers(), Qt::Key_Return);
    });
    ASSERT_NO_FATAL_FAILURE(ChooseToolsItem(ID_OPTIONS));
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(shown, QStringLiteral("One per core (%1)").arg(StudyWorkersOfMachine()));
    EXPECT_EQ(app->GetSettingInt(key), 3);
    EXPECT_EQ(StudyWorkersSetting(), 3);
    EXPECT_EQ(child->Document()->StoreBytes(), before);
    app->WriteSettingInt(key, 0);
}

} // namespace
