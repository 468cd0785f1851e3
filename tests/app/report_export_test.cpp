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
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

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

// A sheet of paper that keeps the text drawn on it, each piece as the
// painter hands it over (what a PDF's text layer holds), at 300 dots an inch.
class TextRecorder : public QPaintDevice {
public:
    TextRecorder(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<QString>& Texts() { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            return m_width * 254 / 3000;
        case PdmHeightMM:
            return m_height * 254 / 3000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return kDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 32;
        }
    }

private:
    static constexpr int kDpi = 300;
    struct Engine : QPaintEngine {
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts.push_back(item.text()); }
        Type type() const override { return User; }
        std::vector<QString> texts;
    };
    int m_width;
    int m_height;
    mutable Engine m_engine;
};

// The report printed on pages of the given size: the text each page holds.
// `laidOut` sees the text as it was laid out for them.
std::vector<std::vector<QString>>
PrintedTexts(NQRichEditView& report, int width, int height,
             const std::function<void(const QTextDocument&)>& laidOut = {}) {
    TextRecorder paper(width, height);
    const int count = report.PreparePages({&paper, 300, 300, QRect(0, 0, width, height)});
    if (laidOut) laidOut(*report.PrintedText());
    std::vector<std::vector<QString>> pages;
    for (int page = 0; page < count; ++page) {
        paper.Texts().clear();
        QPainter painter(&paper);
        report.PaintPage(painter, page);
        painter.end();
        pages.push_back(paper.Texts());
    }
    report.EndPages();
    return pages;
}

// A row of the "Summary of Settings" that the page's width wraps onto two
// lines, with a page break between them: each line is in the text of the
// page it shows on, and in no other. Drawn on one long page, the same text.
TEST_F(ReportExport, ARowCutByAPageBreakIsInTheTextOfEachPageOnce) {
    StartProgram();
    CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromLatin1(QEL_TEST_DATA_DIR) +
                                                          "/golden/lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !studio.Frame()->AnyCalculating(); }, 20000));
    NQRichEditView* report = nullptr;
    CNQWorkbookView& workbook = *child->WorkbookView();
    for (int i = 0; i < workbook.Strip()->TabCount(); ++i)
        if (workbook.Strip()->Tab(i)->name == QStringLiteral("Report"))
            report = dynamic_cast<NQRichEditView*>(workbook.Strip()->Tab(i)->view);
    ASSERT_NE(report, nullptr);

    // Three inches wide: a row's value, past the summary's tab stop at two
    // and a half inches, wraps. Laid out on one long page, the fifth such
    // row of the summary gives where the page is to end: inside that row.
    constexpr int kWidth = 900;
    int pageHeight = 0;
    QString firstLine;
    const std::vector<std::vector<QString>> whole =
        PrintedTexts(*report, kWidth, 300000, [&](const QTextDocument& text) {
            QTextBlock block = text.find(QStringLiteral("Summary of Settings")).block();
            ASSERT_TRUE(block.isValid());
            int wrapped = 0;
            for (; block.isValid(); block = block.next())
                if (block.layout()->lineCount() >= 2 && ++wrapped == 5) break;
            ASSERT_TRUE(block.isValid()) << "no five rows of the summary wrap";
            const QTextLine second = block.layout()->lineAt(1);
            pageHeight = static_cast<int>(block.layout()->position().y() + second.y() + second.height() / 2);
            firstLine = block.text().left(block.layout()->lineAt(0).textLength());
        });
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_GT(pageHeight, 0);

    const std::vector<std::vector<QString>> pages = PrintedTexts(*report, kWidth, pageHeight);
    ASSERT_GE(pages.size(), 2u);
    // The row's first line ends the first page; its second starts the next.
    auto holds = [](const std::vector<QString>& texts, const QString& part) {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
    };
    const QString head = firstLine.section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(head.isEmpty());
    EXPECT_TRUE(holds(pages[0], head)) << head.toStdString();
    EXPECT_FALSE(holds(pages[1], head)) << head.toStdString() << " is on the second page too";

    std::vector<QString> all;
    for (const std::vector<QString>& page : pages)
        all.insert(all.end(), page.begin(), page.end());
    std::vector<QString> once = whole[0];
    std::sort(all.begin(), all.end());
    std::sort(once.begin(), once.end());
    EXPECT_EQ(all.size(), once.size());
    EXPECT_TRUE(all == once);
}

} // namespace
