// The whole program as main() builds it, on a real X server when there is
// one: a first start with a fresh configuration, the splash, the welcome
// pages and the start choice, a new 433 MHz design through the wizard, every
// worksheet calculated, the print previews of the Report and the parameter
// list, save, open, save again, and "Program" with a spy tool
// under a comma-decimal locale. QEL_SHOTS=<folder> saves what is on screen.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "app/tips_dialog.h"
#include "app/wizard/chip_selection_page.h"
#include "app/wizard/design_wizard_pages.h"
#include "app/wizard/wizard_page.h"
#include "app/workbook_layout.h"
#include "chipdata/design_context.h"
#include "core/network/results.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/text_logging_view.h"
#include "design/design_slots.h"
#include "linksim/packet_format.h"
#include "linksim/power_cons.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "synth/pll_report.h"
#include "tests/app/settle_design.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/comma_locale.h"
#include "tests/common/handoff_folder.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/plot/plot_trace.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/result_views.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder the golden hand-off file was made in: it holds the design's path.
const std::string kGoldenDesignFolder = "/tmp/qel_end_to_end_test/";
const char* const kGolden = "ism433_transceiver";

std::string ReadText(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing " + path + ">");
}

// Answers the program's file dialog with a path. (Typing it into the name
// field fights the field's completion as it navigates folders.)
void AnswerFileDialog(QFileDialog* dialog, const QString& path) {
    WaitUntil([dialog] { return dialog->isVisible(); });
    ASSERT_NE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), nullptr)
        << "not Qt's own file dialog";
    dialog->selectFile(path);
    EXPECT_EQ(dialog->selectedFiles(), QStringList{path});
    static_cast<QDialog*>(dialog)->accept();
}

// Ctrl+key on the main window, as its menu accelerators take it.
void PressShortcut(QWidget* window, Qt::Key key) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, Qt::ControlModifier);
}

// The wizard from its introduction to the template page, with the template
// clicked in its list.
void ChooseTemplate(WizardPropSheet* sheet, const QString& name) {
    WaitUntil([sheet] { return sheet->isVisible(); });
    ASSERT_EQ(sheet->currentId(), WIZ_PAGE_TUTORIAL);
    ClickButton(sheet->button(QWizard::NextButton));
    ASSERT_EQ(sheet->currentId(), WIZ_PAGE_TEMPLATE);
    QListWidget* list = static_cast<QELWizInitChipSel*>(sheet->FindPageById(WIZ_PAGE_TEMPLATE))->Templates();
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    ASSERT_EQ(list->currentItem(), found[0]);
}

// The new-design wizard from its introduction to Finish, on the 433 MHz template.
void RunWizard(WizardPropSheet* sheet) {
    auto next = [sheet](int expected) {
        ClickButton(sheet->button(QWizard::NextButton));
        EXPECT_EQ(sheet->currentId(), expected);
    };
    ChooseTemplate(sheet, "433 MHz ISM Transceiver");
    Shot(sheet, "wizard_template");
    next(WIZ_PAGE_FREQUENCY);
    next(WIZ_PAGE_DATA_RATE);
    next(WIZ_PAGE_CHIP);
    ClickButton(sheet->button(QWizard::FinishButton));
}

// Every object of a worksheet shows its result: plots have a trace with
// points, texts have lines, drawings have their result.
void ExpectSheetCalculated(const std::string& name, CNQDoc* sheet) {
    int objects = 0;
    for (DrawObject* o = sheet->objects.head; o; o = o->m_pNext, ++objects) {
        if (auto* plot = dynamic_cast<PlotDocContext*>(o)) {
            bool points = false;
            std::set<std::string> labels;
            for (const auto& trace : plot->Plot()->Traces()) {
                points = points || trace->CommonCount() > 1;
                labels.insert(trace->m_label);
            }
            EXPECT_TRUE(points) << name << ": plot \"" << plot->PlotTitle() << "\" has no trace with points";
            // The legend tells the curves apart.
            EXPECT_EQ(labels.size(), plot->Plot()->Traces().size()) << name << ": " << plot->PlotTitle();
        } else if (auto* text = dynamic_cast<PlotFormattedText*>(o)) {
            NQFormattedTextResult* result = text->GetResult();
            ASSERT_NE(result, nullptr) << name;
            int filled = 0;
            for (const NQTextLine& line : result->m_lines)
                filled += line.text.find_first_not_of(" \t") != std::string::npos ? 1 : 0;
            // The link's comment text is left empty by design.
            if (result->GetName() != std::string("LinkComments")) {
                EXPECT_GT(filled, 0) << name << ": empty text " << result->GetName();
            }
        } else if (auto* drawing = dynamic_cast<PlotSchematic*>(o)) {
            ASSERT_NE(drawing->GetResult(), nullptr) << name;
            EXPECT_TRUE(drawing->GetResult()->HasData()) << name << ": drawing without its result";
        }
    }
    EXPECT_GT(objects, 0) << name;
}

// The values of the edit list's rows in view that the pane's edge cuts. (A
// value longer than its whole column ends in an ellipsis and reads whole in
// its tooltip.)
std::vector<std::string> UnreadableValues(CEdListView* list) {
    std::vector<std::string> cut;
    const int paneRight = list->viewport()->width();
    const int paneBottom = list->viewport()->height();
    for (EdListRow* row : list->Model().ShownRows()) {
        ELStringSubItem* cell = row->GetTextCell();
        if (!cell || !row->IsVisible()) continue;
        const QRect shown = list->ListToViewport(cell->GetRect());
        if (shown.top() < 0 || shown.bottom() >= paneBottom) continue;
        if (shown.right() >= paneRight) cut.push_back(row->caption + " = " + cell->GetText());
    }
    return cut;
}

// The main window at the sizes people use, a maximised design and then both
// designs tiled: every value in view reads whole.
void ExpectValuesReadableAtEverySize(CMainFrame* frame) {
    const QSize sizes[] = {{800, 600}, {1066, 666}, {1600, 1000}};
    const QList<CChildFrame*> children = frame->Children();
    ASSERT_GE(children.size(), 2);
    QMdiArea* mdi = frame->Mdi();
    QMdiSubWindow* current = mdi->currentSubWindow();
    ASSERT_NE(current, nullptr) << "no design window is current";
    CChildFrame* active = frame->ActiveChild();
    ASSERT_NE(active, nullptr) << "no design is active";
    // Maximised: the design fills the area; tiled: the windows lie side by side.
    auto maximised = [mdi, current] {
        return current->isMaximized() && current->geometry() == mdi->viewport()->rect();
    };
    auto tiled = [mdi] {
        const QList<QMdiSubWindow*> windows = mdi->subWindowList();
        for (int i = 0; i < windows.size(); ++i) {
            if (windows[i]->isMaximized()) return false;
            for (int j = 0; j < i; ++j)
                if (windows[i]->geometry().intersects(windows[j]->geometry())) return false;
        }
        return true;
    };
    for (const QSize& size : sizes) {
        const QString name = QStringLiteral("window_%1x%2").arg(size.width()).arg(size.height());
        frame->setGeometry(QRect(QPoint(0, 0), size));
        current->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return frame->size() == size && maximised(); }, 10000))
            << name.toStdString() << ": the window is " << frame->width() << "x" << frame->height();
        QApplication::processEvents();
        Shot(frame, name);
        EXPECT_EQ(UnreadableValues(active->EditList()), std::vector<std::string>{}) << name.toStdString();
        frame->Action(ID_WINDOW_TILE)->trigger();
        ASSERT_TRUE(WaitUntil(tiled, 10000)) << name.toStdString() << ": the windows are not tiled";
        QApplication::processEvents();
        Shot(frame, name + "_tiled");
        for (CChildFrame* child : children)
            EXPECT_EQ(UnreadableValues(child->EditList()), std::vector<std::string>{})
                << name.toStdString() << " tiled, " << child->Title().toStdString();
    }
    current->showMaximized();
    frame->setGeometry(frame->screen()->availableGeometry());
    ASSERT_TRUE(WaitUntil(maximised, 10000));
}

struct EndToEnd : ::testing::Test {
    EndToEnd() {
        // A first start: nothing configured yet.
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        tools = tooldir.path().toStdString() + "/";
        designs = designdir.path().toStdString() + "/";
    }

    void Drive(Studio& studio);
    void PrintPreviews(CMainFrame* frame, CChildFrame* child, ModalSteps& steps);
    void Program(CMainFrame* frame, ModalSteps& steps);

    QTemporaryDir config;
    QTemporaryDir tooldir;
    std::string tools;
    QTemporaryDir designdir;
    std::string designs;
};

void EndToEnd::Drive(Studio& studio) {
    CMainFrame* frame = studio.Frame();
    ASSERT_NE(frame, nullptr);
    // The platform ctest asked for (xcb under Xvfb) is the one running.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        EXPECT_EQ(QGuiApplication::platformName(), qEnvironmentVariable("QT_QPA_PLATFORM"));
    }
    ModalSteps steps;
    steps.On<JzDlg>("welcome", [](JzDlg* d) {
        WaitUntil([d] { return d->isVisible(); });
        Shot(d, "welcome_pages");
        // "Finished" comes on the last page.
        for (int page = 0; page < 20 && !d->OkButton()->isVisible(); ++page) {
            const int shown = d->PageIndex();
            ClickButton(d->NextButton());
            ASSERT_TRUE(WaitUntil([d, shown] { return d->PageIndex() != shown; }, 5000))
                << "Next stayed on page " << shown;
        }
        ClickButton(d->OkButton());
    });
    steps.On<StartingDialog>("start", [](StartingDialog* d) {
        EXPECT_TRUE(d->Group()->button(StartingDialog::NewDesign)->isChecked());
        EXPECT_FALSE(d->Group()->button(StartingDialog::LastDesign)->isEnabled()) << "no last file yet";
        Shot(d, "start_dialog");
        ClickButton(StandardButton(d, QDialogButtonBox::Ok));
    });
    steps.On<WizardPropSheet>("wizard", [](WizardPropSheet* w) { RunWizard(w); });

    // The splash first, revealed from its timer, then the start-up screens.
    ASSERT_TRUE(WaitUntil([frame] { return frame->Splash() && frame->Splash()->RevealedRows() == 307; }));
    Shot(frame->Splash(), "splash");
    ASSERT_TRUE(WaitUntil([frame] { return frame->Children().size() == 1; }, 30000))
        << "welcome " << steps.Done("welcome") << ", start " << steps.Done("start") << ", wizard "
        << steps.Done("wizard");
    EXPECT_TRUE(steps.Done("welcome"));
    CChildFrame* child = frame->Children().front();
    QELStudioDoc* doc = child->Document();
    EXPECT_EQ(doc->Context().GetSettings().templateName, "433 MHz ISM Transceiver");
    EXPECT_EQ(doc->Context().GetChipName(), "LXQ3683");

    // Without a window manager the maximised window keeps its first size:
    // give it the screen, as the desktop would.
    frame->setGeometry(frame->screen()->availableGeometry());
    QApplication::processEvents();
    // Task mode off from its toolbar button: every worksheet is shown.
    QToolBar* bar = frame->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    auto* taskButton = qobject_cast<QAbstractButton*>(bar->widgetForAction(frame->Action(ID_TASK_MODE)));
    ClickButton(taskButton);
    QApplication::processEvents();
    // The analyser's signal and traces come from its worker, which yields to
    // everything else on a busy machine: the Tx Spec sheet shows them once in.
    SettleDesign(*doc);
    ScrollTab* strip = child->WorkbookView()->Strip();
    const auto& layouts = DesignSheetLayouts();
    ASSERT_EQ(doc->Sheets().size(), layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const QString name = QString::fromLatin1(layouts[i].name);
        ViewTab* tab = nullptr;
        for (int t = 0; t < strip->TabCount(); ++t)
            if (strip->Tab(t)->name == name) tab = strip->Tab(t);
        ASSERT_NE(tab, nullptr) << layouts[i].name;
        ASSERT_TRUE(tab->visible) << layouts[i].name;
        QTest::mouseClick(strip, Qt::LeftButton, {}, tab->rect.center());
        EXPECT_TRUE(WaitUntil([strip, name] { return strip->GetSelectedTabName() == name; }, 5000))
            << layouts[i].name << " not shown: " << strip->GetSelectedTabName().toStdString();
        ExpectSheetCalculated(layouts[i].name, doc->Sheets()[i]);
        Shot(frame, "sheet_" + QString(name).replace(' ', '_'));
    }
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->Tab(0)->rect.center());
    EXPECT_TRUE(WaitUntil([strip] { return strip->GetSelectedTabName() == "Report"; }, 5000));
    Shot(frame, "sheet_Report");
    PrintPreviews(frame, child, steps);
    const QString log = child->MessageWindow()->toPlainText();
    EXPECT_FALSE(log.contains("Error") || log.contains("error")) << log.toStdString();

    // Save (Ctrl+S asks for a name), open it again, save that under a new name.
    const QString first = QString::fromStdString(designs + "first_save.qel");
    const QString second = QString::fromStdString(designs + kGolden + ".qel");
    steps.On<QFileDialog>("save", [first](QFileDialog* d) { AnswerFileDialog(d, first); });
    PressShortcut(frame, Qt::Key_S);
    ASSERT_TRUE(WaitUntil([first] { return QFile::exists(first); })) << "saved " << steps.Done("save");
    EXPECT_FALSE(doc->IsModified());
    // The saved file is open already; a copy of it opens in a window of its own.
    const QString copy = QString::fromStdString(designs + "first_copy.qel");
    ASSERT_TRUE(QFile::copy(first, copy));
    steps.On<QFileDialog>("open", [copy](QFileDialog* d) { AnswerFileDialog(d, copy); });
    PressShortcut(frame, Qt::Key_O);
    ASSERT_TRUE(WaitUntil([frame] { return frame->Children().size() == 2; }))
        << "opened " << steps.Done("open");
    CChildFrame* reopened = frame->ActiveChild();
    ASSERT_NE(reopened, nullptr) << "no design is active";
    ASSERT_NE(reopened, child);
    EXPECT_EQ(reopened->Document()->PathName(), copy.toStdString());
    steps.On<QFileDialog>("save as", [second](QFileDialog* d) { AnswerFileDialog(d, second); });
    frame->Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_TRUE(WaitUntil([second] { return QFile::exists(second); }))
        << "saved as " << steps.Done("save as");
    EXPECT_EQ(ReadWholeFile(first.toStdString()), ReadWholeFile(second.toStdString()))
        << "a design saved, opened and saved again changed";

    Program(frame, steps);
}

// File > Print Preview of the Report page, then, with the focus in it, of
// the parameter list: each preview shows the pages of its own view.
void EndToEnd::PrintPreviews(CMainFrame* frame, CChildFrame* child, ModalSteps& steps) {
    auto preview = [&](const char* name, QWidget* focus) {
        QTest::mouseClick(focus, Qt::LeftButton, {}, QPoint(4, 4));
        QApplication::processEvents();
        int pages = 0;
        steps.On<QPrintPreviewDialog>(name, [name, &pages](QPrintPreviewDialog* d) {
            WaitUntil([d] { return d->isVisible(); });
            d->resize(900, 1000);
            auto* view = d->findChild<QPrintPreviewWidget*>();
            ASSERT_NE(view, nullptr);
            view->fitToWidth();
            EXPECT_TRUE(WaitUntil([view] { return view->pageCount() > 0; }, 10000)) << name << ": no pages";
            pages = view->pageCount();
            Shot(d, QStringLiteral("print_preview_") + name);
            // The second page starts at its top margin with what the first could not hold.
            view->setCurrentPage(2);
            EXPECT_TRUE(
                WaitUntil([view] { return view->currentPage() == std::min(2, view->pageCount()); }, 5000));
            Shot(d, QStringLiteral("print_preview_") + name + QStringLiteral("_page2"));
            d->reject();
        });
        frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
        EXPECT_TRUE(steps.Done(name)) << name;
        return pages;
    };
    auto* report = qobject_cast<NQRichEditView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(report, nullptr);
    EXPECT_GT(preview("Report", report->viewport()), 1);
    EXPECT_GE(preview("parameter_list", child->EditList()->viewport()), 1);
    EXPECT_TRUE(child->EditListActive());
}

// "Configure Programming" names the spy's folder, then "Program" hands off.
void EndToEnd::Program(CMainFrame* frame, ModalSteps& steps) {
    const std::string spy = tools + "LXQ3683Prog";
    {
        std::ofstream out(spy);
        out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << tools << "args.txt\n";
    }
    fs::permissions(spy, fs::perms::owner_all);
    const QString folder = QString::fromStdString(tools);
    steps.On<DialogConfigureProgramming>("configure", [folder](DialogConfigureProgramming* d) {
        QLineEdit* edit = d->FolderEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, folder);
        ClickButton(ButtonNamed(d, "Update"));
        EXPECT_EQ(d->List()->count(), 1);
        Shot(d, "dialog_243");
        ClickButton(d->OkButton());
    });
    frame->Action(ID_CONFIGURE_PROGRAMMING)->trigger();
    ASSERT_TRUE(steps.Done("configure"));
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Action(ID_PROGRAM)->isEnabled());

    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed: the hand-off under a comma locale is unchecked";
    frame->Action(ID_PROGRAM)->trigger();
    const std::string args = tools + "args.txt";
    const std::string txt = designs + kGolden + ".txt";
    // The tool writes its arguments as it starts: wait for the whole line.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(args) && ReadText(args) == txt + "\n"; }, 10000))
        << ReadText(args);
    const std::string golden = std::string(QEL_TEST_DATA_DIR) + "/handoff/" + kGolden + ".txt";
    const std::string handOff = AsMadeIn(ReadText(txt), designs, kGoldenDesignFolder);
    EXPECT_EQ(handOff, ReadText(golden));
    if (std::getenv("QEL_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << handOff;
}

// ---- The user's own values: the parameter list, Design Properties and the
// drawings of other chips and of a transmit-only design.

// What the new-design wizard is given, page by page; empty texts keep the page's own.
struct WizardAnswers {
    QString templateName = "default";
    QString dataRate;
    bool transmitterOnly = false;
    QString chip;
    QString modulation;
    QString deviation;
    // Part of the configuration option's line to choose ("VCO Lext = "); empty for the first.
    QString option;
};

// Types into a number field of a wizard page: the whole text replaced, then
// Tab commits it as leaving the field does.
void TypeIntoField(QWidget* field, const QString& text) {
    field->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(field->window()));
    QTest::mouseClick(field, Qt::LeftButton);
    // On a loaded machine the focus can arrive well after the click. A click
    // into a field that has the focus already selects nothing: Ctrl+A does.
    ASSERT_TRUE(WaitUntil([field] { return field->hasFocus(); }, 5000));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    // A refused entry takes the focus back a moment later.
    SettleEvents();
    ASSERT_FALSE(field->hasFocus()) << "the typed text was refused: " << text.toStdString();
}

// Chooses a combo box entry by typing its name, as the keyboard does.
void ChooseByTyping(QComboBox* box, const QString& name) {
    box->setFocus();
    QTest::keyClicks(box, name);
    EXPECT_EQ(box->currentText(), name);
}

void RunWizardWith(WizardPropSheet* sheet, const WizardAnswers& a) {
    auto next = [sheet](int expected) {
        ClickButton(sheet->button(QWizard::NextButton));
        ASSERT_EQ(sheet->currentId(), expected);
    };
    ChooseTemplate(sheet, a.templateName);
    next(WIZ_PAGE_FREQUENCY);
    auto* frequency = static_cast<QELWizFreq*>(sheet->FindPageById(WIZ_PAGE_FREQUENCY));
    EXPECT_EQ(frequency->Edit(QELWizFreq::kCrystal)->isVisible(), frequency->CrystalCheck()->isChecked());
    next(WIZ_PAGE_DATA_RATE);
    auto* rate = static_cast<QELWizDataRate*>(sheet->FindPageById(WIZ_PAGE_DATA_RATE));
    // A radio button takes the click on its indicator.
    QRadioButton* device = rate->Button(a.transmitterOnly ? 1116 : 1117);
    QTest::mouseClick(device, Qt::LeftButton, {}, QPoint(8, device->height() / 2));
    ASSERT_TRUE(device->isChecked());
    if (!a.dataRate.isEmpty()) TypeIntoField(rate->Edit(), a.dataRate);
    next(WIZ_PAGE_CHIP);
    auto* chip = static_cast<QELWizChipSel*>(sheet->FindPageById(WIZ_PAGE_CHIP));
    if (!a.chip.isEmpty()) ChooseByTyping(chip->Devices(), a.chip);
    if (!a.option.isEmpty()) {
        QListWidget* options = chip->Options();
        for (int i = 0; i < options->count(); ++i) {
            if (!options->item(i)->text().contains(a.option)) continue;
            options->scrollToItem(options->item(i));
            QTest::mouseClick(options->viewport(), Qt::LeftButton, {},
                              options->visualItemRect(options->item(i)).center());
        }
        EXPECT_TRUE(options->currentItem() && options->currentItem()->text().contains(a.option));
    }
    if (!a.modulation.isEmpty()) ChooseByTyping(chip->Modulations(), a.modulation);
    if (!a.deviation.isEmpty()) TypeIntoField(chip->ValueEdit(), a.deviation);
    ClickButton(sheet->button(QWizard::FinishButton));
}

ELDouble* Parameter(QELStudioDoc* doc, int slot, const char* name) {
    ELObject* object = doc->Context().GetObject(slot);
    return object ? object->FindDouble(name) : nullptr;
}

// The text of the result line that begins with a prefix; empty when none does.
std::string LineStarting(const NQFormattedTextResult& result, const std::string& prefix) {
    for (const NQTextLine& line : result.m_lines)
        if (line.text.compare(0, prefix.size(), prefix) == 0) return line.text;
    return {};
}

struct UserInputs : EndToEnd {
    void Drive(Studio& studio);
    // File > New through the wizard; the new design's window, its sheets computed.
    CChildFrame* NewThroughWizard(CMainFrame* frame, ModalSteps& steps, const char* name,
                                  const WizardAnswers& a);
    void ShootSheet(CChildFrame* child, const char* sheet, const QString& shot);
    // The start-up screens passed by, and a new design from the default template.
    CChildFrame* StartWithDefaultDesign(CMainFrame* frame, ModalSteps& steps);
};

CChildFrame* UserInputs::StartWithDefaultDesign(CMainFrame* frame, ModalSteps& steps) {
    // The welcome pages or the tips, by what earlier starts left.
    steps.On<JzDlg>("welcome or tips", [](JzDlg* d) {
        WaitUntil([d] { return d->isVisible(); });
        d->reject();
    });
    steps.On<StartingDialog>("start",
                             [](StartingDialog* d) { ClickButton(StandardButton(d, QDialogButtonBox::Ok)); });
    return NewThroughWizard(frame, steps, "default design", WizardAnswers{});
}

// Leaving with one design not saved: no, it is not saved.
void LeaveWithoutSaving(CMainFrame*, ModalSteps& steps) {
    steps.On<QMessageBox>("save question",
                          [](QMessageBox* box) { ClickButton(box->button(QMessageBox::No)); });
}

CChildFrame* UserInputs::NewThroughWizard(CMainFrame* frame, ModalSteps& steps, const char* name,
                                          const WizardAnswers& a) {
    const auto before = frame->Children().size();
    steps.On<WizardPropSheet>(name, [a](WizardPropSheet* w) { RunWizardWith(w, a); });
    if (before > 0) frame->Action(ID_FILE_NEW)->trigger();
    if (!WaitUntil([frame, before] { return frame->Children().size() == before + 1; }, 30000)) {
        ADD_FAILURE() << name << " made no design";
        return nullptr;
    }
    frame->setGeometry(frame->screen()->availableGeometry());
    // Every worksheet in view: task mode off, as its toolbar button does.
    frame->Action(ID_TASK_MODE)->trigger();
    QApplication::processEvents();
    return frame->ActiveChild();
}

void UserInputs::ShootSheet(CChildFrame* child, const char* sheet, const QString& shot) {
    ScrollTab* strip = child->WorkbookView()->Strip();
    for (int t = 0; t < strip->TabCount(); ++t) {
        if (strip->Tab(t)->name != sheet || !strip->Tab(t)->visible) continue;
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->Tab(t)->rect.center());
        EXPECT_TRUE(WaitUntil([strip, sheet] { return strip->GetSelectedTabName() == sheet; }, 5000))
            << sheet;
        Shot(child->window(), shot);
        return;
    }
    ADD_FAILURE() << "no sheet " << sheet;
}

void UserInputs::Drive(Studio& studio) {
    CMainFrame* frame = studio.Frame();
    ASSERT_NE(frame, nullptr);
    ModalSteps steps;
    steps.On<JzDlg>("welcome", [](JzDlg* d) {
        WaitUntil([d] { return d->isVisible(); });
        for (int page = 0; page < 20 && !d->OkButton()->isVisible(); ++page)
            ClickButton(d->NextButton());
        ClickButton(d->OkButton());
    });
    steps.On<StartingDialog>("start",
                             [](StartingDialog* d) { ClickButton(StandardButton(d, QDialogButtonBox::Ok)); });

    // An 868 MHz transceiver from the default template: 100 kHz channels,
    // 38.4 kbit/s FSK on the LXQ3686.
    WizardAnswers transceiver;
    transceiver.dataRate = "38.4k";
    transceiver.chip = "LXQ3686";
    transceiver.modulation = "FSK";
    CChildFrame* child = NewThroughWizard(frame, steps, "868 MHz transceiver", transceiver);
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    EXPECT_EQ(doc->Context().GetChipName(), "LXQ3686");
    EXPECT_DOUBLE_EQ(doc->Context().GetSettings().dataRate, 38400);
    CEdListView* list = child->EditList();

    // F1 in the main window (outside the list, which answers its own rows) opens its topic.
    frame->Action(ID_HELP)->trigger();
    auto* help = frame->findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(WaitUntil([help] { return help->Browser()->documentTitle() == "The main window"; }));
    help->close();

    // The link budget: a longer range costs 20 log10(250/100) dB in free
    // space, a larger fade margin its own difference.
    ELDouble* margin = Parameter(doc, kSlotRadioLink, "Link Margin");
    ASSERT_NE(margin, nullptr);
    const double margin100m = margin->Value();
    TypeIntoParameter(list, Parameter(doc, kSlotRadioLink, "Req'd Range"), "250");
    ASSERT_TRUE(WaitUntil([&] { return margin->Value() != margin100m; }));
    EXPECT_NEAR(margin100m - margin->Value(), 20 * std::log10(2.5), 0.01);
    const double margin250m = margin->Value();
    TypeIntoParameter(list, Parameter(doc, kSlotRadioLink, "Fade Margin"), "15");
    ASSERT_TRUE(WaitUntil([&] { return margin->Value() != margin250m; }));
    EXPECT_NEAR(margin250m - margin->Value(), 5.0, 1e-9);

    // The battery: twice the capacity lasts twice as long.
    auto* power = dynamic_cast<ELOPowerCons*>(doc->Context().GetObject(kSlotPowerCons));
    ASSERT_NE(power, nullptr);
    auto life = [&] { return power->GetBudget().batteryLife.value_or(0.0); };
    const double lifeBefore = life();
    ASSERT_GT(lifeBefore, 0.0);
    TypeIntoParameter(list, Parameter(doc, kSlotPowerCons, "Battery Cap."), "440m");
    ASSERT_TRUE(WaitUntil([&] { return life() != lifeBefore; }));
    EXPECT_NEAR(life() / lifeBefore, 2.0, 1e-9);
    const std::string lifeLine = LineStarting(power->m_results, "Battery Life for");
    EXPECT_NE(lifeLine.find("440mAh"), std::string::npos) << lifeLine;

    // The packet: error-free payload and CRC (1 - p)^(payload + checksum).
    auto* packet = dynamic_cast<ELOPacketFormat*>(doc->Context().GetObject(kSlotPacketFormat));
    ASSERT_NE(packet, nullptr);
    auto probability = [&] { return packet->GetFigures().errorFree; };
    EXPECT_NEAR(probability(), std::pow(0.999, 64 + 16), 1e-12);
    TypeIntoParameter(list, Parameter(doc, kSlotPacketFormat, "Payload Bits"), "128");
    ASSERT_TRUE(WaitUntil([&] { return std::abs(probability() - std::pow(0.999, 128 + 16)) < 1e-12; }))
        << probability();
    TypeIntoParameter(list, Parameter(doc, kSlotPacketFormat, "Analysis BER"), "1e-4");
    ASSERT_TRUE(WaitUntil([&] { return std::abs(probability() - std::pow(0.9999, 128 + 16)) < 1e-12; }))
        << probability();
    EXPECT_EQ(LineStarting(packet->m_errorAnalysis, "Error Analysis at BER"),
              "Error Analysis at BER = 0.0001");
    ShootSheet(child, "Report", "inputs_Report");
    ShootSheet(child, "Schematic", "inputs_Schematic_LXQ3686");

    // The narrow-band LXQ3687 at 433.92 MHz on its external inductor.
    WizardAnswers narrow;
    narrow.templateName = "433 MHz ISM Transceiver";
    narrow.chip = "LXQ3687";
    narrow.option = "VCO Lext = ";
    narrow.modulation = "FSK";
    narrow.deviation = "4.8k";
    CChildFrame* inductor = NewThroughWizard(frame, steps, "LXQ3687 with Lext", narrow);
    ASSERT_NE(inductor, nullptr);
    EXPECT_EQ(inductor->Document()->Context().GetChipName(), "LXQ3687");
    ELDouble* lext = Parameter(inductor->Document(), kSlotVCO, "Lext");
    ASSERT_NE(lext, nullptr);
    EXPECT_TRUE(lext->GetRow() && lext->GetRow()->IsVisible())
        << "the design tunes with its external inductor";
    ShootSheet(inductor, "Schematic", "inputs_Schematic_LXQ3687");

    // A transmit-only LXQ3649 sending GFSK at 9600 bit/s with 4.8 kHz deviation:
    // Design Properties shows its modulation index on the chip page, 1.00.
    WizardAnswers transmitter;
    transmitter.transmitterOnly = true;
    transmitter.dataRate = "9.6k";
    transmitter.chip = "LXQ3649";
    transmitter.modulation = "GFSK";
    transmitter.deviation = "4.8k";
    CChildFrame* txOnly = NewThroughWizard(frame, steps, "transmit only", transmitter);
    ASSERT_NE(txOnly, nullptr);
    EXPECT_TRUE(txOnly->Document()->Context().GetSettings().IsTransmitterOnly());
    std::string index;
    steps.On<WizardPropSheet>("design properties", [&index](WizardPropSheet* w) {
        WaitUntil([w] { return w->isVisible(); });
        ClickButton(w->button(QWizard::NextButton));
        ClickButton(w->button(QWizard::NextButton));
        EXPECT_EQ(w->currentId(), WIZ_PAGE_CHIP);
        index =
            static_cast<QELWizChipSel*>(w->FindPageById(WIZ_PAGE_CHIP))->IndexText()->text().toStdString();
        ClickButton(w->button(QWizard::FinishButton));
    });
    frame->Action(ID_DESIGN_PROPERTIES)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return steps.Done("design properties"); }));
    EXPECT_EQ(index, "Modulation Index =  1.00");
    ShootSheet(txOnly, "Tx Spec", "inputs_TxSpec_transmit_only");
    ShootSheet(txOnly, "Pwr Cons", "inputs_PwrCons_transmit_only");
    const QString log = txOnly->MessageWindow()->toPlainText();
    EXPECT_FALSE(log.contains("Error")) << log.toStdString();
}

// Runs the program as main() does and drives it; a step that never comes must
// not hang the run (QEL_E2E_WATCHDOG_MS overrides the time allowed). Leaving
// asks the questions answerLeaving registers answers for. Answers the exit code.
int RunProgram(int watchdogMs, const std::function<void(Studio&)>& drive,
               const std::function<void(CMainFrame*, ModalSteps&)>& answerLeaving) {
    static char name[] = "qelstudio";
    char* argv[] = {name, nullptr};
    return StudioMain(1, argv, [&](Studio& studio) {
        // A step that never comes must not hang the run: name what is on screen and leave.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            ADD_FAILURE() << "stuck; on top: " << (modal ? modal->metaObject()->className() : "nothing")
                          << " " << (modal ? modal->windowTitle().toStdString() : std::string());
            if (modal) Shot(modal, "stuck");
            QApplication::exit(3);
        });
        watchdog.start(std::getenv("QEL_E2E_WATCHDOG_MS") ? std::atoi(std::getenv("QEL_E2E_WATCHDOG_MS"))
                                                          : watchdogMs);
        drive(studio);
        CMainFrame* frame = studio.Frame();
        ModalSteps steps;
        answerLeaving(frame, steps);
        frame->Action(ID_APP_EXIT)->trigger();
        if (frame->isVisible()) QApplication::exit(2);
    });
}

} // namespace

TEST_F(EndToEnd, FirstStartNewDesignSaveOpenAndProgram) {
    bool drove = false;
    const int code = RunProgram(
        120000,
        [this, &drove](Studio& studio) {
            Drive(studio);
            drove = true;
            ExpectValuesReadableAtEverySize(studio.Frame());
        },
        [](CMainFrame*, ModalSteps& steps) {
            // Leave as the user does; a design that still wants saving is a fault.
            steps.On<QMessageBox>("unexpected question", [](QMessageBox* box) {
                ADD_FAILURE() << box->text().toStdString();
                box->reject();
            });
        });
    EXPECT_TRUE(drove);
    EXPECT_EQ(code, 0);
    // The settings of this first start are where the desktop keeps them.
    QSettings settings(config.path() + "/Quillon/CVN QEL Design Studio.conf", QSettings::IniFormat);
    EXPECT_EQ(settings.value("1.00 Settings/wm").toInt(), 1);
    EXPECT_EQ(settings.value("1.00 FileInfo/LastFile").toString().toStdString(), designs + kGolden + ".qel");
    EXPECT_EQ(settings.value("1.00 FileInfo/ProgrammerFileDir").toString().toStdString(), tools);
}

// The user's own values on real widgets: typed into the parameter list they
// change the link margin, the battery life and the packet probabilities;
// Design Properties shows the design's modulation index; and the drawings of
// the LXQ3686, the LXQ3687 and a transmit-only design are shot.
TEST_F(UserInputs, TypedValuesChangeTheResultsAndDesignPropertiesShowTheIndex) {
    bool drove = false;
    const int code = RunProgram(
        180000,
        [this, &drove](Studio& studio) {
            Drive(studio);
            drove = true;
        },
        [](CMainFrame* frame, ModalSteps& steps) {
            // The designs are left unsaved on purpose: leave without saving them.
            for (int i = 0; i < static_cast<int>(frame->Children().size()); ++i) {
                steps.On<QMessageBox>(i == 0 ? "save question" : "another save question",
                                      [](QMessageBox* box) { ClickButton(box->button(QMessageBox::No)); });
            }
        });
    EXPECT_TRUE(drove);
    EXPECT_EQ(code, 0);
}

// Keys typed into the parameter list of the running program reach the
// design: Ctrl+A in an open editor selects its text, so the number typed next
// replaces it; a number typed on a selected value opens its editor with it.
TEST_F(UserInputs, CtrlAInAnEditorAndANumberOnAValueChangeTheDesign) {
    bool drove = false;
    const int code = RunProgram(
        120000,
        [this, &drove](Studio& studio) {
            CMainFrame* frame = studio.Frame();
            ModalSteps steps;
            CChildFrame* child = StartWithDefaultDesign(frame, steps);
            ASSERT_NE(child, nullptr);
            CEdListView* list = child->EditList();
            ELDouble* gain = Parameter(child->Document(), kSlotTransmitter, "Antenna Gain");
            ELDouble* loss = Parameter(child->Document(), kSlotTransmitter, "Filter Loss");
            ASSERT_TRUE(gain && loss);
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
            auto click = [list](ELDouble* parameter) {
                ScrollIntoView(list, parameter->GetRow());
                const QRect cell = list->ListToViewport(parameter->GetRow()->GetTextCell()->GetRect());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
                ASSERT_TRUE(WaitUntil([list] { return list->hasFocus(); }, 5000));
            };

            click(gain);
            QTest::keyClick(list, Qt::Key_Return);
            auto* editor = qobject_cast<QLineEdit*>(list->OpenEditor());
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, "7");
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            ASSERT_EQ(list->OpenEditor(), editor) << "Ctrl+A closed the editor";
            EXPECT_EQ(editor->selectedText(), "7dB");
            QTest::keyClicks(editor, "3");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_EQ(list->OpenEditor(), nullptr);
            EXPECT_DOUBLE_EQ(gain->Value(), 3.0);

            click(loss);
            ASSERT_EQ(list->OpenEditor(), nullptr) << "a single click only selects";
            QTest::keyClick(list, Qt::Key_2);
            ASSERT_NE(list->OpenEditor(), nullptr) << "the digit opened no editor";
            QTest::keyClick(list->OpenEditor(), Qt::Key_Return);
            EXPECT_EQ(list->OpenEditor(), nullptr);
            EXPECT_DOUBLE_EQ(loss->Value(), 2.0);
            drove = true;
        },
        LeaveWithoutSaving);
    EXPECT_TRUE(drove);
    EXPECT_EQ(code, 0);
}

// An Enter on PA Level does its work once: the level's pass writes the
// Report once (no second report made to compare it with), and nothing in the
// main window changes its size, so the window is not laid out again.
TEST_F(UserInputs, AnEnterOnPaLevelLaysNothingOutAndFillsTheReportOnce) {
    bool drove = false;
    const int code = RunProgram(
        120000,
        [this, &drove](Studio& studio) {
            CMainFrame* frame = studio.Frame();
            ModalSteps steps;
            CChildFrame* child = StartWithDefaultDesign(frame, steps);
            ASSERT_NE(child, nullptr);
            QELStudioDoc* doc = child->Document();
            CEdListView* list = child->EditList();
            ELDouble* level = Parameter(doc, kSlotTransmitter, "PA Level");
            auto* report = dynamic_cast<PLLReport*>(doc->Context().GetObject(kSlotReport));
            ASSERT_TRUE(level && report);
            ASSERT_GE(level->GetChoiceValues().count, 2);
            std::vector<std::string> entries;
            level->GetChoices(entries);
            auto settled = [doc] {
                auto* analyser =
                    dynamic_cast<ELOSpectrumAnalyser*>(doc->Context().GetObject(kSlotSpectrumAnalyser));
                return (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0) &&
                       !doc->IsCalculating() && !doc->Undo().IsSettling() &&
                       (!analyser || (!analyser->SignalPending() &&
                                      analyser->Worker().GetState() != SpecAnWorker::State::kRunning));
            };
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
            ASSERT_TRUE(WaitUntil(settled));
            // The main window's layout requests, as they arrive.
            struct LayoutRequests : QObject {
                bool eventFilter(QObject*, QEvent* event) override {
                    if (event->type() == QEvent::LayoutRequest) ++count;
                    return false;
                }
                int count = 0;
            } relayouts;
            frame->installEventFilter(&relayouts);
            for (int enter = 0; enter < 3; ++enter) {
                SCOPED_TRACE(enter);
                // The next entry, or the one before at the list's end.
                const auto& values = level->GetChoiceValues();
                int at = 0;
                while (at + 1 < values.count && values[at] != level->Value())
                    ++at;
                std::string entry =
                    entries[static_cast<std::size_t>(at + 1 < values.count ? at + 1 : at - 1)];
                std::erase(entry, ' ');
                ASSERT_TRUE(TypeOnValue(list, level->GetRow(), QString::fromStdString(entry)));
                ASSERT_NE(list->OpenEditor(), nullptr);
                ASSERT_TRUE(WaitUntil(settled));
                QApplication::processEvents();
                const double before = level->Value();
                const int steps = doc->Undo().Stack().index();
                relayouts.count = 0;
                const int fills = report->Fills();
                PressKey(list, Qt::Key_Return);
                ASSERT_TRUE(WaitUntil([&] {
                    return level->Value() != before && doc->Undo().Stack().index() != steps && settled();
                }));
                QApplication::sendPostedEvents();
                QApplication::processEvents();
                EXPECT_EQ(relayouts.count, 0) << "the main window was laid out again";
                EXPECT_EQ(report->Fills() - fills, 1) << "the Report was made more than once";
            }
            frame->removeEventFilter(&relayouts);
            drove = true;
        },
        LeaveWithoutSaving);
    EXPECT_TRUE(drove);
    EXPECT_EQ(code, 0);
}
