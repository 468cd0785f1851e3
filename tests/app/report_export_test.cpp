// File > Export Report's PDF of a kept design: the Report's pages, then one
// page for every worksheet, in tab order; a batch run's --report writes the
// same pages without a window.

#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/report_export.h"
#include "platform/deferred_calls.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

struct ReportExport : StudioFixture {};

// The page objects of a PDF file.
qsizetype PdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return QString::fromLatin1(file.readAll())
        .count(QRegularExpression(QStringLiteral("/Type /Page\\b(?!s)")));
}

TEST_F(ReportExport, TheReportsPagesThenOnePagePerWorksheet) {
    StartProgram();
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("template_default.qel"));
    std::filesystem::copy_file(std::string(QEL_TEST_DATA_DIR) + "/golden/template_default.qel",
                               design.toStdString());
    CChildFrame* child = studio.Frame()->OpenDocumentFile(design);
    ASSERT_NE(child, nullptr);
    CNQWorkbookView& workbook = *child->WorkbookView();
    // The plots fill once the passes the opening posted have run.
    ASSERT_TRUE(WaitUntil(
        [] {
            QCoreApplication::processEvents();
            return !GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0;
        },
        10000));

    int sheets = 0;
    NQRichEditView* report = nullptr;
    for (int i = 0; i < workbook.Strip()->TabCount(); ++i) {
        QWidget* view = workbook.Strip()->Tab(i)->view;
        if (dynamic_cast<CNQView*>(view)) ++sheets;
        if (workbook.Strip()->Tab(i)->name == QStringLiteral("Report"))
            report = dynamic_cast<NQRichEditView*>(view);
    }
    ASSERT_GT(sheets, 3);
    ASSERT_NE(report, nullptr);

    const QString pdf = dir.filePath(QStringLiteral("review.pdf"));
    std::string error;
    int pages = 0;
    ASSERT_TRUE(ExportDesignReport(workbook, QStringLiteral("template_default.qel"), pdf,
                                   QDateTime(QDate(2026, 12, 16), QTime(9, 30)), error, &pages))
        << error;
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Every page object of the file, and no more than were painted.
    EXPECT_EQ(PdfPages(pdf), pages);
    EXPECT_GT(pages, sheets);
    EXPECT_LE(pages, sheets + 4) << "the Report is a few pages long";

    // File > Export Report asks for the file and writes the same pages.
    const QString asked = dir.filePath(QStringLiteral("asked.pdf"));
    QString suggested;
    studio.Frame()->SetFileChooser([&](bool save, const QString& suggestion) {
        EXPECT_TRUE(save);
        suggested = suggestion;
        return asked;
    });
    studio.Frame()->RouteCommand(ID_FILE_EXPORT_REPORT);
    EXPECT_EQ(suggested, dir.filePath(QStringLiteral("template_default.pdf")));
    EXPECT_EQ(PdfPages(asked), pages);

    // A batch run of the file writes the same pages without a window, the
    // file's suffix read in either letter case.
    for (const char* name : {"batch.pdf", "BATCH.PDF"}) {
        const QString batch = dir.filePath(QString::fromLatin1(name));
        std::ostringstream out, err;
        EXPECT_EQ(RunBatch(ParseCommandLine({"qelstudio", "--batch", design, "--report", batch}), out, err),
                  kBatchAllWell)
            << err.str();
        EXPECT_EQ(PdfPages(batch), pages) << name;
    }

    // A folder that cannot be written is refused with the file's name.
    const QString nowhere = dir.filePath(QStringLiteral("missing/review.pdf"));
    EXPECT_FALSE(
        ExportDesignReport(workbook, QStringLiteral("x"), nowhere, QDateTime::currentDateTime(), error));
    EXPECT_EQ(error, "Cannot write the file " + nowhere.toStdString() + ": No such file or directory");
}

} // namespace
