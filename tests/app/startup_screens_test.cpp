// The shipped tips and welcome pages in their dialog, as the user sees them at
// a start; with QEL_TASK_SHOTS set the screens are also saved as pictures.

#include "app/tips_dialog.h"
#include "core/parameters/welcome_file.h"
#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "views/richtext/rich_edit_doc.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Saves a picture of the widget under the given file name in the folder that QEL_TASK_SHOTS names,
// and does nothing when that variable is unset or empty. Pending events are processed first so
// that the grab shows the latest paint.
void Shot(QWidget& widget, const char* name) {
    const char* dir = std::getenv("QEL_TASK_SHOTS");
    if (!dir || !*dir) return;
    QApplication::processEvents();
    widget.grab().toImage().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

TEST(StartupScreens, ShippedTipAppearsWithItsButtonsAfterTheTimer) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    StartupSettings startup(settings);
    JzDlg dialog(&startup);
    std::function<void()> expired;
    // The dialog's timer is replaced: the test keeps the expiry callback and fires it itself, so
    // no real timer is waited on.
    dialog.SetTimerStarter([&](int, std::function<void()> e) { expired = std::move(e); });
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString text = dialog.Document()->Document()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Did you know")));
    // The shown tip must carry no leftover marker text.
    EXPECT_FALSE(text.contains(QStringLiteral("_TECHTIP_")));
    Shot(dialog, "tips_before_2s.png");
    // Calling the stored callback stands in for the timer running out, after which the OK button
    // must show.
    expired();
    EXPECT_TRUE(dialog.OkButton()->isVisible());
    Shot(dialog, "tips_after_2s.png");
}

TEST(StartupScreens, ShippedWelcomePagesFromFirstToFinished) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    StartupSettings startup(settings);
    JzFile pages;
    ASSERT_TRUE(pages.IsValid());
    // At least four pages, so that the walk below passes through several of them.
    ASSERT_GE(pages.PageCount(), 4);
    JzDlg dialog(&startup);
    dialog.title = QStringLiteral("Welcome");
    dialog.mode = JzDlg::kModeWelcome;
    dialog.pageFile = &pages;
    // The title, mode and page file are set before OnInitDialog, which reads them as it builds the
    // first page.
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.Document()->Document()->toPlainText().contains(QStringLiteral("Welcome")));
    Shot(dialog, "welcome_first.png");
    // Clicks Next until the dialog hides it. The loop only ends if Next is hidden on some page,
    // and the checks below expect that page to be the last.
    while (dialog.NextButton()->isVisible())
        dialog.NextButton()->click();
    EXPECT_EQ(dialog.PageIndex(), pages.PageCount() - 1);
    EXPECT_TRUE(dialog.OkButton()->isVisible());
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("Finished"));
    Shot(dialog, "welcome_last.png");
}

TEST(StartupScreens, StagedHelpTopicReadsInABrowser) {
    QTextBrowser browser;
    const QString folder = QString::fromStdString(InstallFolder() + kHelpFolder);
    // The search path lets relative links and pictures in the topic resolve inside the help
    // folder.
    browser.setSearchPaths({folder});
    browser.setSource(QUrl::fromLocalFile(folder + QString::fromStdString(HelpTopicFileName(21502))));
    browser.resize(640, 420);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("phase margin")));
    Shot(browser, "help_topic.png");
}

} // namespace
