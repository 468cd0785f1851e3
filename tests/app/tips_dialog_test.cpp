/*
 * Tests the startup dialog JzDlg in its tips and welcome modes, using files written into a
 * temporary folder and settings kept in an INI file in that folder. The tips tests set a stored
 * counter, open the dialog with a timer starter the test controls, and check which tip is put into
 * the template in place of its marker and what counter is stored back. The welcome tests build a
 * page file with BuildWelcomeFile and walk its pages with the buttons. Every dialog shares the one
 * StartupSettings made in SetUp.
 */
#include "app/tips_dialog.h"

#include "core/parameters/welcome_file.h"
#include "views/richtext/rich_edit_doc.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

void WriteFile(const QString& path, const std::string& bytes) {
    // The file is written in binary mode and truncated, so the bytes land exactly as given and
    // replace any earlier file.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TipsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Four tips, markers counted from 0.
        WriteFile(m_dir.filePath("tips.rtf"), "{\\rtf1\\ansi _TECHTIP_ Tip zero\\par _TECHTIP_ Tip one\\par "
                                              "_TECHTIP_ Tip two\\par _TECHTIP_ Tip three\\par}");
        WriteFile(m_dir.filePath("tiptemplate.rtf"),
                  "{\\rtf1\\ansi Did you know?\\par _TECHTIP_\\par Bye\\par}");
        // The settings live in the temporary folder, so each test starts with none and the user's
        // own settings are never touched.
        m_settings = std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        m_startup = std::make_unique<StartupSettings>(*m_settings);
    }

    // The counter that picks the tip is kept under this key; tests set it before opening the
    // dialog and read it afterwards.
    void SetCounter(int value) { m_settings->setValue("1.00 Settings/ctr0", value); }
    int Counter() const { return m_settings->value("1.00 Settings/ctr0").toInt(); }

    // A tips dialog opened as at a start, its timer held by the test.
    std::unique_ptr<JzDlg> OpenTips() {
        auto dialog = std::make_unique<JzDlg>(m_startup.get());
        dialog->resourceFolder = m_dir.path().toStdString() + "/";
        // The starter only records the delay and the callback, so the buttons stay hidden until a
        // test calls m_expired itself.
        dialog->SetTimerStarter([this](int ms, std::function<void()> expired) {
            m_timerMs = ms;
            m_expired = std::move(expired);
        });
        dialog->OnInitDialog();
        return dialog;
    }

    static QString Shown(JzDlg& dialog) { return dialog.Document()->Document()->toPlainText(); }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<StartupSettings> m_startup;
    int m_timerMs = 0;
    std::function<void()> m_expired;
};

TEST_F(TipsDialogTest, CounterChoosesTheTipAndWrapsPastTheLastMarker) {
    struct Case {
        int stored;
        const char* tip;
        int storedAfter;
    } cases[] = {
        {0, "Tip one", 1},       {2, "Tip three", 3},
        {3, "Tip zero", 1},      // runs past the last marker: the first tip, counter 1
        {1, "Tip two", 2},       // so the start after that shows the tip after marker 2
        {INT_MAX, "Tip one", 1}, // the largest int wraps instead of overflowing
    };
    // Each case opens a fresh dialog, which reads the counter, shows a tip and stores the next
    // counter. Stored 0 shows the tip after marker 1, "Tip one", and stores 1; stored 3 runs past
    // the last marker to "Tip zero" and stores 1.
    for (const Case& c : cases) {
        SetCounter(c.stored);
        auto dialog = OpenTips();
        const QString text = Shown(*dialog);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.tip))) << c.stored << ": " << text.toStdString();
        // The marker must be replaced, and the template's text before and after it must stay in
        // place around the tip.
        EXPECT_FALSE(text.contains(QStringLiteral("_TECHTIP_"))) << c.stored;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Did you know?"))) << c.stored;
        EXPECT_TRUE(text.contains(QStringLiteral("Bye"))) << c.stored;
        EXPECT_EQ(Counter(), c.storedAfter) << c.stored;
    }
}

TEST_F(TipsDialogTest, ButtonsAppearWhenTheTwoSecondTimerEndsAndTheClipboardIsKept) {
    // The clipboard is filled first so the test can show that the dialog leaves the user's copy as
    // it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own copy"));
    SetCounter(0);
    auto dialog = OpenTips();
    EXPECT_EQ(m_timerMs, 2000);
    for (QPushButton* b :
         {dialog->OkButton(), dialog->VisitButton(), dialog->NextButton(), dialog->PreviousButton()})
        EXPECT_TRUE(b->isHidden() && !b->isEnabled()) << b->text().toStdString();
    ASSERT_TRUE(m_expired);
    // Calling the captured callback ends the timer, after which Ok, Visit and Next become visible
    // and enabled.
    m_expired();
    for (QPushButton* b : {dialog->OkButton(), dialog->VisitButton(), dialog->NextButton()})
        EXPECT_TRUE(!b->isHidden() && b->isEnabled()) << b->text().toStdString();
    // Previous stays hidden while the first tip is shown, and Ok reads "Continue" in tips mode.
    EXPECT_TRUE(dialog->PreviousButton()->isHidden());
    EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("Continue"));

    // Next moves to the following tip and stores its counter, 2.
    dialog->NextButton()->click();
    EXPECT_TRUE(Shown(*dialog).contains(QStringLiteral("Tip two")));
    EXPECT_EQ(Counter(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own copy"));
}

TEST_F(TipsDialogTest, VisitOpensTheGivenAddressOrTheProductPage) {
    std::vector<std::string> opened;
    // An empty address falls back to kProductPageAddress. A given address is opened as it stands
    // and also labels the button as "Visit " followed by the address.
    for (const QString& address : {QString(), QStringLiteral("www.example.org/tips")}) {
        JzDlg dialog(m_startup.get());
        dialog.resourceFolder = m_dir.path().toStdString() + "/";
        dialog.SetTimerStarter([](int, std::function<void()>) {});
        dialog.SetWebPageOpener([&](const std::string& a) { opened.push_back(a); });
        dialog.visitAddress = address;
        dialog.OnInitDialog();
        if (!address.isEmpty()) {
            EXPECT_EQ(dialog.VisitButton()->text(), QStringLiteral("Visit ") + address);
        }
        dialog.OnVisit();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{kProductPageAddress, "www.example.org/tips"}));
}

TEST_F(TipsDialogTest, MissingTipFilesShowNothingAndSayNothing) {
    JzDlg dialog(m_startup.get());
    // The folder holds neither tip file, so the dialog shows an empty page and no message.
    dialog.resourceFolder = m_dir.path().toStdString() + "/none/";
    dialog.SetTimerStarter([](int, std::function<void()>) {});
    dialog.OnInitDialog();
    EXPECT_TRUE(Shown(dialog).isEmpty());
}

class WelcomeDialogTest : public TipsDialogTest {
protected:
    // Welcome mode reads its pages from the given JzFile and its title from title; no timer
    // starter is set for it.
    std::unique_ptr<JzDlg> OpenWelcome(JzFile* file) {
        auto dialog = std::make_unique<JzDlg>(m_startup.get());
        dialog->mode = JzDlg::kModeWelcome;
        dialog->title = QStringLiteral("Welcome");
        dialog->pageFile = file;
        dialog->OnInitDialog();
        return dialog;
    }
    std::string WriteWelcome(const std::vector<std::string>& pages) {
        const std::vector<std::uint8_t> bytes = BuildWelcomeFile(pages);
        const QString path = m_dir.filePath("wel.dat");
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path.toStdString();
    }
};

TEST_F(WelcomeDialogTest, OnePageShowsFinishedAndNoNext) {
    JzFile file(WriteWelcome({"{\\rtf1 Only page}"}));
    auto dialog = OpenWelcome(&file);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Welcome"));
    EXPECT_EQ(Shown(*dialog), QStringLiteral("Only page"));
    EXPECT_FALSE(dialog->OkButton()->isHidden());
    EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("Finished"));
    EXPECT_TRUE(dialog->NextButton()->isHidden());
    EXPECT_TRUE(dialog->PreviousButton()->isHidden());
}

TEST_F(WelcomeDialogTest, NextAndPreviousWalkThePages) {
    JzFile file(WriteWelcome({"{\\rtf1 Page A}", "{\\rtf1 Page B}", "{\\rtf1 Page C}"}));
    auto dialog = OpenWelcome(&file);
    EXPECT_EQ(Shown(*dialog), QStringLiteral("Page A"));
    // With more than one page, Next takes the place of Ok until the last page, and Previous shows
    // from the second page on.
    EXPECT_EQ(dialog->NextButton()->text(), QStringLiteral("Next >>"));
    EXPECT_TRUE(dialog->OkButton()->isHidden());
    dialog->NextButton()->click();
    EXPECT_EQ(Shown(*dialog), QStringLiteral("Page B"));
    EXPECT_FALSE(dialog->PreviousButton()->isHidden());
    dialog->NextButton()->click();
    EXPECT_EQ(Shown(*dialog), QStringLiteral("Page C"));
    EXPECT_FALSE(dialog->OkButton()->isHidden());
    EXPECT_TRUE(dialog->NextButton()->isHidden());
    dialog->PreviousButton()->click();
    dialog->PreviousButton()->click();
    EXPECT_EQ(dialog->PageIndex(), 0);
    EXPECT_EQ(Shown(*dialog), QStringLiteral("Page A"));
    EXPECT_TRUE(dialog->PreviousButton()->isHidden());
    EXPECT_FALSE(dialog->NextButton()->isHidden());
}

TEST_F(WelcomeDialogTest, MissingFileShowsNoPage) {
    // The file is never written, so no page is shown, yet Ok stays visible so the dialog can still
    // be closed.
    JzFile file(m_dir.filePath("none.dat").toStdString());
    auto dialog = OpenWelcome(&file);
    EXPECT_TRUE(Shown(*dialog).isEmpty());
    EXPECT_FALSE(dialog->OkButton()->isHidden());
}

TEST_F(TipsDialogTest, FirstStartShowsWelcomeThenTipsEveryStartAfter) {
    // The first call returns false, the start that shows the welcome, and stores 1 under "wm";
    // every later call returns true.
    EXPECT_FALSE(m_startup->MarkStartupScreensShown());
    EXPECT_TRUE(m_startup->MarkStartupScreensShown());
    EXPECT_EQ(m_settings->value("1.00 Settings/wm").toInt(), 1);
}

} // namespace
