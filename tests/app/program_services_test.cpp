// The services the running program installs for the model and the views,
// used as the user meets them: web pages from the tips dialog, the chip row
// and the Links menu, the wait cursor of a recalculation pass, the splitter
// that keeps the panes above the message window, and the messages for the
// model-text libraries a design reads.

#include "app/program_services.h"
#include "app/studio_app.h"
#include "app/tips_dialog.h"
#include "chipdata/chip_data.h"
#include "chipdata/design_context.h"
#include "core/network/data_flow.h"
#include "core/network/recalc_manager.h"
#include "design/design_slots.h"
#include "platform/format.h"
#include "res/command_ids.h"
#include "res/string_table.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSplitter>
#include <QSplitterHandle>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoBrowser = "Error 116: Cannot find Web Browser";

struct WebPages : StudioFixture {
    void SetUp() override {
        StartProgram();
        studio.Services()->WebPages().SetUrlLauncher([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return browser;
        });
    }
    bool Reported() const {
        for (const auto& shown : box.Boxes())
            if (shown.text == kNoBrowser) return true;
        return false;
    }
    std::vector<std::string> opened;
    bool browser = true;
};

} // namespace

// "Visit" in the tips dialog opens the product page; without a browser it
// says so, as the Links menu does.
TEST_F(WebPages, VisitInTheTipsDialogOpensThePageOrReportsTheMissingBrowser) {
    studio.App()->WriteSettingInt(QStringLiteral("wm"), 1);
    for (const bool withBrowser : {true, false}) {
        browser = withBrowser;
        opened.clear();
        ModalSteps steps;
        steps.On<JzDlg>("tips", [](JzDlg* d) {
            // The buttons come two seconds after the tip.
            ASSERT_TRUE(WaitUntil([d] { return d->VisitButton()->isVisible(); }, 10000));
            ClickButton(d->VisitButton());
            ClickButton(d->OkButton());
        });
        steps.On<StartingDialog>("start", [](StartingDialog* d) { d->reject(); });
        studio.Frame()->RouteCommand(ID_STARTUP_DIALOGS);
        EXPECT_TRUE(steps.Done("tips") && steps.Done("start"));
        EXPECT_EQ(opened, std::vector<std::string>{std::string("http://") + kProductPageAddress});
        EXPECT_EQ(Reported(), !withBrowser);
    }
}

// The link icon of the "Chip" row opens the chip's web page, as Links >
// visit Chip Webpage does.
TEST_F(WebPages, TheChipRowsLinkIconOpensTheChipsPage) {
    CChildFrame* child = NewDesign();
    const ChipData* chip = child->Document()->Context().GetSettings().chipData.get();
    ASSERT_TRUE(chip && !chip->webPage.empty());
    const std::string page = "http://" + chip->webPage;
    CEdListView* list = child->EditList();
    EdListRow* row = RowCaptioned(list, "Chip");
    ASSERT_TRUE(ShowRow(list, row));
    ASSERT_NE(row->GetIconCell(), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, IconPoint(list, row));
    EXPECT_EQ(opened, std::vector<std::string>{page});
    studio.Frame()->RouteCommand(ID_LINK_CHIP_PAGE);
    EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
    EXPECT_FALSE(Reported());

    browser = false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, IconPoint(list, row));
    EXPECT_TRUE(Reported());
}

namespace {

// A node of the design's network that notes the pointer while it recomputes.
class CursorProbe : public NQDataSource {
public:
    explicit CursorProbe(NQWorkbookDocObject* member) : NQDataSource(member) {}
    void Recalculate(NQRecalcManager*, int) override {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes.push_back(cursor ? cursor->shape() : std::optional<Qt::CursorShape>{});
    }
    std::vector<std::optional<Qt::CursorShape>> shapes;
};

} // namespace

// While a pass recomputes the design the pointer is the wait cursor, for a
// typed value's pass as for Recalc All; afterwards it is the user's again.
TEST_F(StudioFixture, TheWaitCursorShowsWhileAPassRuns) {
    // At once: these passes are shorter than the program's delay.
    SetWaitCursorDelay(std::chrono::milliseconds(0));
    struct Restore {
        ~Restore() { SetWaitCursorDelay(kWaitCursorDelay); }
    } restore;
    StartProgram();
    CChildFrame* child = NewDesign();
    CursorProbe probe(child->Document());
    // Downstream of the link budget, whose range is typed below.
    child->Document()->Context().GetObject(kSlotRadioLink)->AddUser(&probe);
    studio.Frame()->RouteCommand(ID_RECALC_ALL);
    TypeIntoParameter(child->EditList(), RowCaptioned(child->EditList(), "Required Range")->variable, "250");
    ASSERT_TRUE(WaitUntil([&] { return probe.shapes.size() >= 2; }, 5000));
    QApplication::processEvents();
    for (const auto& shape : probe.shapes)
        EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The message window may close its row, but the edit list and the workbook
// above it keep at least 100 pixels however far the divider is dragged.
TEST_F(StudioFixture, TheRowAboveTheMessageWindowKeepsAHundredPixels) {
    StartProgram();
    CChildFrame* child = NewDesign();
    QSplitter* rows = nullptr;
    for (QSplitter* s : child->findChildren<QSplitter*>())
        if (s->orientation() == Qt::Vertical) rows = s;
    ASSERT_NE(rows, nullptr);
    QSplitterHandle* divider = rows->handle(1);
    const QPoint grip = divider->rect().center();
    QTest::mousePress(divider, Qt::LeftButton, {}, grip);
    for (int up = 20; up <= 2000; up += 20)
        QTest::mouseMove(divider, grip - QPoint(0, up));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, grip - QPoint(0, 2000));
    QApplication::processEvents();
    EXPECT_GE(rows->sizes().at(0), 100);
    EXPECT_GT(rows->sizes().at(1), 0);
}

namespace {

// The program on a copy of its installation (its res/ and lib/ folders).
struct CopiedInstallation : ::testing::Test {
    CopiedInstallation() {
        const fs::path from = InstallFolder();
        for (const char* folder : {"res", "lib"})
            fs::copy(from / folder, Folder() / folder, fs::copy_options::recursive);
        if (const char* home = std::getenv("QELSTUDIO_HOME")) m_home = home;
        setenv("QELSTUDIO_HOME", copy.path().toUtf8().constData(), 1);
    }
    ~CopiedInstallation() override {
        if (m_home)
            setenv("QELSTUDIO_HOME", m_home->c_str(), 1);
        else
            unsetenv("QELSTUDIO_HOME");
    }
    fs::path Folder() const { return copy.path().toStdString(); }

    QTemporaryDir copy;
    std::optional<std::string> m_home;
    FreshConfig config;
};

std::vector<std::string> Texts(const RecordingMessageBox& box) {
    std::vector<std::string> texts;
    for (const auto& shown : box.Boxes())
        texts.push_back(shown.text);
    return texts;
}

} // namespace

// A missing library that designs read is named once for each design made,
// and the design opens all the same.
TEST_F(CopiedInstallation, AMissingLibraryIsNamedOnceForEachDesignThatReadsIt) {
    for (const char* file : {"Task.ldr", "SpecAnMeas.ldr", "SpecAnMask.ldr"}) {
        SCOPED_TRACE(file);
        const fs::path library = Folder() / "res" / file;
        const fs::path kept = library.string() + ".kept";
        fs::rename(library, kept);
        {
            RecordingMessageBox box;
            Studio studio;
            ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
            EXPECT_TRUE(DismissStartScreens());
            std::vector<std::string> expected = Texts(box);
            for (int design = 0; design < 2; ++design) {
                CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
                ASSERT_NE(child, nullptr);
                EXPECT_TRUE(child->Document()->IsDesignOpen());
                expected.push_back(std::string("Unable to open file ") + file);
                EXPECT_EQ(Texts(box), expected);
            }
        }
        fs::rename(kept, library);
    }
}

namespace {

// The program's own message boxes as they come up, each read and answered
// with OK as the user would.
struct BoxReader {
    BoxReader() {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(5);
    }
    QTimer poll;
    std::vector<std::string> texts;
};

// How often each file of a folder is opened while it is watched.
class OpenCounter {
public:
    explicit OpenCounter(const fs::path& folder) : m_fd(inotify_init1(IN_NONBLOCK)) {
        if (m_fd >= 0) m_watch = inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (m_fd >= 0) close(m_fd);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool Watching() const { return m_watch >= 0; }
    std::map<std::string, int> Opens() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && !(e->mask & IN_ISDIR)) ++m_opens[e->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd;
    int m_watch = -1;
    std::map<std::string, int> m_opens;
};

} // namespace

// An installation file cut short (or a symbol library gone) is named once,
// in the program's own box, as it starts; each file is read once.
TEST_F(CopiedInstallation, ADamagedInstallationIsNamedOnceAtStartAndEachFileReadOnce) {
    struct Case {
        const char* file;
        bool gone; // else cut to half its length
        unsigned message;
    };
    const Case cases[] = {
        {"templates.dat", false, 209}, {"schdat.lib", false, 209},    {"schChipDat.lib", false, 209},
        {"schdat.lib", true, 208},     {"schChipDat.lib", true, 208},
    };
    const fs::path res = Folder() / "res";
    const char* installed[] = {"templates.dat", "schdat.lib", "schChipDat.lib"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.gone ? " gone" : " cut short"));
        const fs::path file = res / c.file;
        const fs::path kept = file.string() + ".kept";
        fs::copy_file(file, kept);
        if (c.gone)
            fs::remove(file);
        else
            fs::resize_file(file, fs::file_size(file) / 2);
        OpenCounter counter(res);
        ASSERT_TRUE(counter.Watching());
        BoxReader boxes;
        {
            Studio studio;
            ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, nullptr, 0));
            EXPECT_TRUE(DismissStartScreens());
        }
        EXPECT_EQ(boxes.texts, std::vector<std::string>{Format(LoadString(c.message), file.c_str())});
        const std::map<std::string, int> opens = counter.Opens();
        for (const char* name : installed) {
            const auto it = opens.find(name);
            const int expected = c.gone && std::string(name) == c.file ? 0 : 1;
            EXPECT_EQ(it == opens.end() ? 0 : it->second, expected) << name;
        }
        fs::remove(file);
        fs::rename(kept, file);
    }
}
