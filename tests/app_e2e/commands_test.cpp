// The program as main() starts it, with a design open: every service that the
// model and the views reach through a process-wide seam is installed, every
// item of every context menu either does something the user can see or is
// greyed, and the help window opened from Design Properties lies above the
// dialog and takes clicks while the dialog waits. QEL_SHOTS=<folder> saves
// the Properties sheet, a "What's this" topic and the help over the dialog.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/lock_keys.h"
#include "app/main_frame.h"
#include "app/process_start.h"
#include "app/startup.h"
#include "app/tips_dialog.h"
#include "app/wizard/wizard_page.h"
#include "chipdata/chip_shortform.h"
#include "core/parameters/el_double.h"
#include "core/parameters/templates.h"
#include "core/ui/message_window_properties.h"
#include "core/ui/parameter_dialogs.h"
#include "core/ui/printing.h"
#include "core/ui/text_logging_view.h"
#include "platform/deferred_calls.h"
#include "platform/view_interfaces.h"
#include "res/command_ids.h"
#include "tests/app/context_menus.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/design_fixture.h"
#include "views/drawing/drawing_dialog_seams.h"
#include "views/drawing/font_manager.h"
#include "views/plot/axis_scale_sheet.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_dialog_seams.h"
#include "views/schematic/schematic_lib.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QWindow>
#include <QWizard>

#include <map>
#include <set>
#include <sstream>

#ifdef QEL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// After every Qt header: Xlib defines names (KeyPress, None, Bool) that Qt uses.
#include <X11/XKBlib.h>
#endif

namespace {

// Saves the whole screen, every window on it, when QEL_SHOTS names a folder.
void ShotScreen(const QString& name) {
    const char* folder = std::getenv("QEL_SHOTS");
    QApplication::processEvents();
    if (!folder) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/" + name +
                                                         ".png");
}

// An item of a context menu as it was offered.
struct MenuItem {
    QString text;
    bool enabled = false;
};

// Right-clicks at a point of a widget and, in the menu that opens, clicks the
// item with the text (its '&' left out), or closes the menu when no item has
// it. Answers the items as offered; none when no menu opened.
std::vector<MenuItem> UseContextMenu(QWidget* widget, const QPoint& at, const QString& choose) {
    std::vector<MenuItem> items;
    const bool opened = VisitContextMenu(
        widget, at,
        [&](QMenu*, QAction* a) {
            items.push_back({a->text().remove('&'), a->isEnabled()});
        },
        choose);
    EXPECT_TRUE(opened) << "no menu on " << widget->metaObject()->className() << " at " << at.x() << ","
                        << at.y();
    QApplication::processEvents();
    return items;
}

// The walk through one pane's context menu: each item chosen must change what
// the pane shows (its state text), each item not chosen must be seen greyed,
// and every item offered must be one or the other.
class MenuWalk {
public:
    using Place = std::function<std::pair<QWidget*, QPoint>()>;
    MenuWalk(std::string pane, Place place, std::function<std::string()> state)
        : m_pane(std::move(pane)), m_place(std::move(place)), m_state(std::move(state)) {}
    ~MenuWalk() {
        for (const QString& item : m_offered)
            EXPECT_TRUE(m_chosen.count(item) || m_greyed.count(item))
                << m_pane << ": \"" << item.toStdString() << "\" was never tried";
    }

    void Choose(const QString& item) {
        const std::string before = m_state();
        const auto [widget, at] = m_place();
        const auto items = Offer(UseContextMenu(widget, at, item));
        const auto it =
            std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.text == item; });
        ASSERT_NE(it, items.end()) << m_pane << ": no \"" << item.toStdString() << "\"";
        ASSERT_TRUE(it->enabled) << m_pane << ": \"" << item.toStdString() << "\" is greyed";
        m_chosen.insert(item);
        EXPECT_NE(m_state(), before) << m_pane << ": \"" << item.toStdString() << "\" changed nothing";
    }
    void ExpectGreyed(const QString& item) {
        const auto [widget, at] = m_place();
        const auto items = Offer(UseContextMenu(widget, at, {}));
        const auto it =
            std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.text == item; });
        ASSERT_NE(it, items.end()) << m_pane << ": no \"" << item.toStdString() << "\"";
        EXPECT_FALSE(it->enabled) << m_pane << ": \"" << item.toStdString() << "\" would do nothing here";
        m_greyed.insert(item);
    }
    bool Offers(const QString& item) {
        const auto [widget, at] = m_place();
        const auto items = Offer(UseContextMenu(widget, at, {}));
        return std::any_of(items.begin(), items.end(), [&](const MenuItem& m) { return m.text == item; });
    }

private:
    const std::vector<MenuItem>& Offer(const std::vector<MenuItem>& items) {
        for (const MenuItem& m : items)
            m_offered.insert(m.text);
        m_last = items;
        return m_last;
    }

    std::string m_pane;
    Place m_place;
    std::function<std::string()> m_state;
    std::set<QString> m_offered, m_chosen, m_greyed;
    std::vector<MenuItem> m_last;
};

struct ProgramCommands : ::testing::Test {
    ProgramCommands() {
        // A first start: nothing configured yet.
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    }

    void Drive(Studio& studio);
    void ExpectEverySeamInstalled(CMainFrame* frame);
    void WalkParameterList();
    void WalkMessageWindow();
    void WalkPlot();
    void WalkWorksheetObject();
    void WalkRichTextPage();
    void WalkTabStrip();
    void HelpAboveDesignProperties();
    void LockIndicatorsCostNoRequestPerKey();

    // What every walk's state text begins with: the help shown, the dialogs
    // opened and what the clipboard holds.
    std::string Common() {
        std::ostringstream out;
        out << "help " << (help->isVisible() ? help->LastContext() : -1) << "; dialogs " << dialogs
            << "; clip " << QApplication::clipboard()->mimeData()->formats().join(',').toStdString() << "; ";
        return out.str();
    }
    // Before a help item: the help window closed, so that it must open again.
    void CloseHelp() {
        help->hide();
        QApplication::processEvents();
    }
    QPoint PlotPoint(CNQView* canvas, const std::string& title) {
        for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
            if (auto* p = dynamic_cast<PlotDocContext*>(o); p && p->PlotTitle() == title) {
                plot = p->Plot();
                return canvas->Mapping().ToDevice(NormalizeRect(p->rect)).center();
            }
        ADD_FAILURE() << "no plot " << title;
        return {};
    }
    CNQView* ShowSheet(const QString& name) {
        EXPECT_TRUE(child->WorkbookView()->Strip()->SelectTab(name)) << name.toStdString();
        QApplication::processEvents();
        return qobject_cast<CNQView*>(child->WorkbookView()->CurrentView());
    }

    QTemporaryDir config;
    ModalSteps* steps = nullptr;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;
    HelpWindow* help = nullptr;
    CEdListView* list = nullptr;
    PlotDocument* plot = nullptr;
    int dialogs = 0;
};

void ProgramCommands::ExpectEverySeamInstalled(CMainFrame* mainFrame) {
    const DrawingDialogs& drawing = GetDrawingDialogs();
    const SchematicDialogs& schematic = GetSchematicDialogs();
    const struct {
        const char* seam;
        bool installed;
    } seams[] = {
        {"SetTemplateManager", GetTemplateManager() != nullptr},
        {"SetSchematicLibraries", GetSchematicLibraries() != nullptr},
        {"NQFontManager (the schematic fonts)", NQFontManager::Instance() != nullptr},
        {"SetDeferredCalls", GetDeferredCalls() != nullptr},
        {"SetProgressDialog", GetProgressDialog() != nullptr},
        {"SetPrinterSetup", GetPrinterSetup() == &mainFrame->Printers()},
        {"SetHelpViewer", GetHelpViewer() == mainFrame->HelpViewer()},
        {"SetParameterDialogs", GetParameterDialogs() != nullptr},
        {"SetWebPageOpener", GetWebPageOpener() != nullptr},
        {"SetWaitCursor", GetWaitCursor() != nullptr},
        {"InstallDrawingDialogs", drawing.editLine && drawing.editText},
        {"InstallSchematicDialogs",
         schematic.editComponent && schematic.editTerminalId && schematic.editSubSchematicName},
        // None on purpose: without one programs are started for real.
        {"SetProcessStarter (none: real starts)", GetProcessStarter() == nullptr},
    };
    for (const auto& s : seams)
        EXPECT_TRUE(s.installed) << s.seam;
}

// A numeric row (the loop bandwidth), a choice row and a row's caption.
void ProgramCommands::WalkParameterList() {
    EdListRow* bandwidth = RowCaptioned(list, "Loop Bandwidth");
    ASSERT_TRUE(ShowRow(list, bandwidth));
    auto* parameter = dynamic_cast<ELDouble*>(bandwidth->variable);
    ASSERT_NE(parameter, nullptr);
    auto numeric = [&] {
        return Common() + "text " + bandwidth->GetTextCell()->GetText() + "; eng " +
               std::to_string(parameter->HasFlag(ELD_ENG_MULTIPLIERS)) + "; user " +
               std::to_string(parameter->HasFlag(ELD_USER_VALUE));
    };
    {
        MenuWalk walk(
            "numeric row",
            [&] { return std::pair<QWidget*, QPoint>(list->viewport(), ValuePoint(list, bandwidth)); },
            numeric);
        // Linked to the program's value: nothing to return to.
        walk.ExpectGreyed("User Override");
        CloseHelp();
        walk.Choose("What's this");
        EXPECT_EQ(help->LastContext(), parameter->GetHelpId());
        Shot(help, "whats_this_topic");
        walk.Choose("Eng Multipliers");
        // Properties: the sheet opens; Engineering Multipliers and OK put the
        // prefixes back.
        steps->On<ELDoublePropertySheet>("properties", [this](ELDoublePropertySheet* sheet) {
            ++dialogs;
            WaitUntil([sheet] { return sheet->isVisible(); });
            Shot(sheet, "properties_sheet_edit");
            sheet->Tabs()->setCurrentWidget(sheet->FormatPage());
            QTest::mouseClick(sheet->FormatPage()->FormatGroup()->button(2), Qt::LeftButton);
            Shot(sheet, "properties_sheet_format");
            ClickButton(StandardButton(sheet, QDialogButtonBox::Ok));
        });
        walk.Choose("Properties");
        EXPECT_TRUE(steps->Done("properties"));
        EXPECT_TRUE(parameter->HasFlag(ELD_ENG_MULTIPLIERS));
        TypeIntoParameter(list, parameter, "25k");
        ASSERT_TRUE(parameter->HasFlag(ELD_USER_VALUE));
        walk.Choose("User Override");
        EXPECT_FALSE(parameter->HasFlag(ELD_USER_VALUE));
        if (walk.Offers("Set Unused")) walk.Choose("Set Unused");
    }
    // Menus with the one item "What's this", which opens the row's topic.
    auto whatsThis = [this](const char* pane, const QPoint& at, int context) {
        MenuWalk walk(
            pane, [&] { return std::pair<QWidget*, QPoint>(list->viewport(), at); },
            [this] { return Common(); });
        CloseHelp();
        walk.Choose("What's this");
        EXPECT_EQ(help->LastContext(), context) << pane;
    };
    EdListRow* model = RowCaptioned(list, "Propagation Model");
    ASSERT_TRUE(ShowRow(list, model));
    whatsThis("choice row", ValuePoint(list, model), model->variable->GetHelpId());
    // A caption answers for the current row: the row's value is clicked first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ValuePoint(list, bandwidth));
    whatsThis("caption", CaptionPoint(list, bandwidth), bandwidth->helpId);
}

// A warning line, the summary line without a topic, and the window itself.
void ProgramCommands::WalkMessageWindow() {
    TextLoggingView* log = child->MessageWindow();
    // A modulation index too low for the receiver's sensitivity figures is warned about.
    TypeIntoParameter(list, RowCaptioned(list, "Desired Deviation")->variable, "1k");
    ASSERT_TRUE(WaitUntil([log] { return log->HelpCount() > 0 && log->RowHeightNow() > 0; }, 10000))
        << log->toPlainText().toStdString();
    const int warning = log->HelpRecord(0).line;
    const int context = log->HelpRecord(0).helpContext;
    auto lineAt = [log](int line) {
        return log->cursorRect(QTextCursor(log->document()->findBlockByNumber(line))).center() + QPoint(5, 0);
    };
    int line = warning;
    MenuWalk walk(
        "message window", [&] { return std::pair<QWidget*, QPoint>(log->viewport(), lineAt(line)); },
        [&] { return Common() + "row " + std::to_string(log->RowHeightNow() > 0); });
    // The pass's summary line names no message.
    line = warning + 1;
    walk.ExpectGreyed("Message Help");
    EXPECT_EQ(log->ClickedHelpContext(), 0);
    line = warning;
    CloseHelp();
    walk.Choose("Message Help");
    EXPECT_EQ(help->LastContext(), context);
    steps->On<MessageWindowProperties>("message window properties", [this](MessageWindowProperties* d) {
        ++dialogs;
        d->reject();
    });
    walk.Choose("Properties");
    walk.Choose("Hide");
    EXPECT_EQ(log->RowHeightNow(), 0);
}

// The loop gain plot of the PLL sheet, with its phase on the second axis.
void ProgramCommands::WalkPlot() {
    CNQView* canvas = ShowSheet("PLL");
    ASSERT_NE(canvas, nullptr);
    const QPoint at = PlotPoint(canvas, "Open Loop Gain and Phase");
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(canvas->viewport()->rect().contains(at));
    auto scale = [](const RectPlotAxis& a) {
        AxisScale s;
        a.GetScale(s);
        return std::to_string(s.m_autoscale) + ":" + std::to_string(s.m_start) + "-" +
               std::to_string(s.m_stop);
    };
    // The plot's files: its table, written and read back, and its picture.
    QTemporaryDir files;
    const QString csv = files.filePath(QStringLiteral("loop.csv"));
    const QString svg = files.filePath(QStringLiteral("loop.svg"));
    SetPlotFileChooser([&](QWidget*, bool save, const QString& title, const QString&, const QString&) {
        return title == QStringLiteral("Save Picture") ? svg
               : save || QFileInfo::exists(csv)        ? csv
                                                       : QString();
    });
    struct ChooserReset {
        ~ChooserReset() { SetPlotFileChooser({}); }
    } chooserReset;
    auto state = [&] {
        std::ostringstream out;
        out << Common() << "grid " << plot->m_solidGrid << plot->m_blackWhite << "; x " << scale(plot->m_x)
            << " y " << scale(plot->m_y) << " y2 " << scale(plot->m_y2) << "; last "
            << plot->m_lastScaleSet[0] << plot->m_lastScaleSet[1] << "; saved " << plot->m_savedTracesExist
            << plot->m_showSavedTraces << "; marker " << plot->m_markerEnabled << " "
            << plot->Marker().m_position << "; legend " << plot->m_legend << "; components "
            << plot->m_showComponents << "; curves " << plot->Traces().size() << "; files "
            << QFileInfo::exists(csv) << QFileInfo::exists(svg);
        return out.str();
    };
    // A scale the user set by hand: half of what the curves span.
    auto zoom = [](RectPlotAxis& axis) {
        AxisScale s;
        axis.GetScale(s);
        s.m_autoscale = 0;
        s.m_stop = s.m_logarithmic ? std::sqrt(s.m_start * s.m_stop) : (s.m_start + s.m_stop) / 2;
        axis.SetScale(s);
    };
    MenuWalk walk(
        "plot", [&] { return std::pair<QWidget*, QPoint>(canvas->viewport(), at); }, state);
    walk.ExpectGreyed("Last");
    walk.ExpectGreyed("Disable");
    walk.ExpectGreyed("Saved Trace");
    CloseHelp();
    walk.Choose("What's This");
    EXPECT_EQ(help->LastContext(), plot->m_helpContextId);
    walk.Choose("Solid Grid");
    walk.Choose("B/W");
    steps->On<AxisScaleSheet>("axes", [this](AxisScaleSheet* d) {
        ++dialogs;
        d->reject();
    });
    walk.Choose("Axes");
    zoom(plot->m_x);
    zoom(plot->m_y);
    walk.Choose("X Axis");
    walk.Choose("Last");
    walk.Choose("Y Axis");
    ASSERT_TRUE(plot->m_y2Present);
    zoom(plot->m_y2);
    walk.Choose("Y2 Axis");
    zoom(plot->m_x);
    walk.Choose("All");
    QApplication::clipboard()->clear();
    walk.Choose("Copy");
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().startsWith("Frequency (Hz)\t"));
    QApplication::clipboard()->clear();
    walk.Choose("Copy Data");
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().startsWith("Frequency (Hz)\t"));
    walk.Choose("Export Data...");
    walk.Choose("Save Picture...");
    walk.Choose("Load Trace");
    walk.Choose("SaveTrace");
    walk.Choose("Saved Trace");
    walk.Choose("Enable");
    steps->On<EditELDoubleDlg>("marker position", [this](EditELDoubleDlg* d) {
        ++dialogs;
        d->reject();
    });
    walk.Choose("Position");
    walk.Choose("Disable");
    if (plot->m_componentsAvailable)
        walk.Choose("Components");
    else
        walk.ExpectGreyed("Components");
    if (plot->Traces().size() > 1)
        walk.Choose("Legend");
    else
        walk.ExpectGreyed("Legend");
}

// The link calculation's text on the Link sheet.
void ProgramCommands::WalkWorksheetObject() {
    CNQView* canvas = ShowSheet("Link");
    ASSERT_NE(canvas, nullptr);
    QPoint at;
    for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
        if (auto* text = dynamic_cast<PlotFormattedText*>(o);
            text && text->resultPath == "RADIO_LINK.LinkCalc") {
            // A text view is taken by its frame.
            const RECT r = NormalizeRect(text->rect);
            at = canvas->Mapping().ToDevice(POINT{r.left, (r.top + r.bottom) / 2});
        }
    ASSERT_TRUE(canvas->viewport()->rect().contains(at));
    MenuWalk walk(
        "worksheet object", [&] { return std::pair<QWidget*, QPoint>(canvas->viewport(), at); },
        [this] { return Common(); });
    QApplication::clipboard()->clear();
    walk.Choose("Copy");
    QApplication::clipboard()->clear();
    walk.Choose("Copy Data");
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Link Budget\n"));
}

// The Report.
void ProgramCommands::WalkRichTextPage() {
    ShowSheet("Report");
    auto* page = qobject_cast<NQRichEditView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(page, nullptr);
    MenuWalk walk(
        "rich-text page", [&] { return std::pair<QWidget*, QPoint>(page->viewport(), QPoint(40, 40)); },
        [&] { return Common() + "selected " + page->textCursor().selectedText().left(40).toStdString(); });
    walk.ExpectGreyed("Copy");
    walk.Choose("Select All");
    QApplication::clipboard()->clear();
    walk.Choose("Copy");
    QApplication::clipboard()->clear();
    walk.Choose("Copy Data");
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Figure\tValue\tUnit\n"));
}

// The tab of the PLL sheet.
void ProgramCommands::WalkTabStrip() {
    ScrollTab* strip = child->WorkbookView()->Strip();
    ShowSheet("PLL");
    MenuWalk walk(
        "tab strip", [&] { return std::pair<QWidget*, QPoint>(strip, strip->SelectedTab()->rect.center()); },
        [this] { return Common(); });
    // Sheets are not inserted, deleted or copied in a design's fixed workbook.
    walk.ExpectGreyed("Insert");
    walk.ExpectGreyed("Delete");
    walk.ExpectGreyed("Copy");
    steps->On<DlgEdTabName>("rename", [this](DlgEdTabName* d) {
        ++dialogs;
        d->reject();
    });
    walk.Choose("Rename");
}

// A click as the window system delivers it to the widget's window, where a
// window that a modal dialog blocks never sees it (QTest's clicks on a widget
// go to the widget directly).
void ClickThroughWindow(QWidget* widget, const QPoint& at) {
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
    QApplication::processEvents();
}

// The first link of the page the browser shows, clicked.
void ClickFirstLink(QTextBrowser* browser) {
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isAnchor()) continue;
            QTextCursor cursor(browser->document());
            cursor.setPosition(f.position() + f.length() / 2);
            ClickThroughWindow(browser->viewport(), browser->cursorRect(cursor).center());
            return;
        }
    ADD_FAILURE() << "no link on " << browser->source().toString().toStdString();
}

// Design Properties' Help: the help window lies above the wizard, whole on the
// screen, and its links and buttons work while the wizard waits.
void ProgramCommands::HelpAboveDesignProperties() {
    help->hide();
    steps->On<WizardPropSheet>("design properties", [this](WizardPropSheet* w) {
        WaitUntil([w] { return w->isVisible(); });
        ClickButton(w->button(QWizard::HelpButton));
        ASSERT_TRUE(WaitUntil([this] { return help->isVisible(); }, 5000));
        EXPECT_EQ(help->LastContext(), HelpContextOfDialog(w->currentId()));
        const QPoint middle = help->mapToGlobal(help->rect().center());
        EXPECT_TRUE(WaitUntil([this, middle] { return QApplication::topLevelAt(middle) == help; }, 5000))
            << "the help lies under the dialog";
        EXPECT_TRUE(help->screen()->availableGeometry().contains(help->frameGeometry()));
        ShotScreen("help_over_design_properties");
        // The help's own contents, then a topic from it, by clicks.
        QWidget* contents = help->findChild<QToolBar*>()->widgetForAction(help->ContentsAction());
        ClickThroughWindow(contents, contents->rect().center());
        EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("index.html"));
        ClickFirstLink(help->Browser());
        EXPECT_NE(help->Browser()->source().fileName(), QStringLiteral("index.html"));
        EXPECT_TRUE(w->isVisible());
        w->reject();
    });
    frame->Action(ID_DESIGN_PROPERTIES)->trigger();
    EXPECT_TRUE(steps->Done("design properties"));
}

// The status bar's lock indicators cost the X server nothing per key: the X
// library, through which alone they are read, makes no request while the
// user types and moves between the panes by keys; when the server's caps
// lock changes (another program, or the key pressed in another window), the
// indicators are read once and follow. Requests are counted by the library's
// after-function, which each of its requests calls.
namespace {
int g_xRequests = 0;
int CountXRequest(Display*) {
    ++g_xRequests;
    return 0;
}
} // namespace

void ProgramCommands::LockIndicatorsCostNoRequestPerKey() {
#ifdef QEL_HAVE_X11
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    auto* caps = frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicatorCaps"));
    ASSERT_NE(caps, nullptr);
    // Without an X server, or a keymap without the indicator, there is none to read.
    if (!display || !caps->isVisibleTo(frame)) return;
    frame->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == frame; }, 5000));
    EdListRow* bandwidth = RowCaptioned(list, "Loop Bandwidth");
    ASSERT_TRUE(ShowRow(list, bandwidth));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ValuePoint(list, bandwidth));
    ASSERT_TRUE(WaitUntil([this] { return list->hasFocus(); }, 5000)) << "the click gave the list no focus";
    // What the click itself asks of the server is not counted.
    SettleEvents();
    const auto previous = XSetAfterFunction(display, &CountXRequest);
    // The count sees a reading of the indicators.
    g_xRequests = 0;
    frame->UpdateLockIndicators();
    const int reading = g_xRequests;
    // The watched XKB news tells the locks without a request.
    if (frame->LockWatch().Active())
        EXPECT_EQ(reading, 0);
    else
        EXPECT_GT(reading, 0);

    g_xRequests = 0;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    SettleEvents();
    EXPECT_EQ(g_xRequests, 0) << "keys made X requests";

    const bool wasOn = caps->text() == QStringLiteral("CAP");
    for (const bool on : {!wasOn, wasOn}) {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XFlush(display);
        g_xRequests = 0;
        EXPECT_TRUE(WaitUntil([&] { return (caps->text() == QStringLiteral("CAP")) == on; }, 5000))
            << "the indicator did not follow the server's caps lock";
        SettleEvents();
        EXPECT_EQ(g_xRequests, reading) << "a lock change is not read once";
    }
    XSetAfterFunction(display, previous);
#endif
}

void ProgramCommands::Drive(Studio& studio) {
    frame = studio.Frame();
    ASSERT_NE(frame, nullptr);
    help = frame->Help();
    ModalSteps modal;
    steps = &modal;
    modal.On<JzDlg>("welcome", [](JzDlg* d) {
        WaitUntil([d] { return d->isVisible(); });
        d->reject();
    });
    modal.On<StartingDialog>("start", [](StartingDialog* d) {
        WaitUntil([d] { return d->isVisible(); });
        d->reject();
    });
    ASSERT_TRUE(WaitUntil([&] { return modal.Done("start"); }, 30000));
    ExpectEverySeamInstalled(frame);

    child = frame->NewDesign(SettingsFor(DesignSpec{}));
    ASSERT_NE(child, nullptr);
    frame->setGeometry(frame->screen()->availableGeometry());
    child->Document()->OnTaskMode(); // every sheet
    QApplication::processEvents();
    list = child->EditList();

    WalkParameterList();
    WalkMessageWindow();
    WalkPlot();
    WalkWorksheetObject();
    WalkRichTextPage();
    WalkTabStrip();
    HelpAboveDesignProperties();
    LockIndicatorsCostNoRequestPerKey();
    steps = nullptr;
}

} // namespace

TEST_F(ProgramCommands, EverySeamIsInstalledAndEveryMenuItemActsOrIsGreyed) {
    // With the splash, so that the start-up dialogs come after the test began
    // (without it they would run first, with the test inside their loop).
    static char name[] = "qelstudio";
    char* argv[] = {name, nullptr};
    bool drove = false;
    const int code = StudioMain(1, argv, [&](Studio& studio) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            ADD_FAILURE() << "stuck; on top: " << (modal ? modal->metaObject()->className() : "nothing");
            QApplication::exit(3);
        });
        watchdog.start(120000);
        Drive(studio);

        drove = true;
        // The design is left unsaved on purpose.
        ModalSteps leaving;
        leaving.On<QMessageBox>("save question",
                                [](QMessageBox* box) { ClickButton(box->button(QMessageBox::No)); });
        studio.Frame()->Action(ID_APP_EXIT)->trigger();
        if (studio.Frame()->isVisible()) QApplication::exit(2);
    });
    EXPECT_TRUE(drove);
    EXPECT_EQ(code, 0);
}
