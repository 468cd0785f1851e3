// Rich-text pages: the link mark-up becomes links whose clicks reach the
// document; broken mark-up stops the conversion without eating text.

#include "core/network/workbook_doc.h"
#include "res/command_ids.h"
#include "tests/views/richtext/rich_page_test_helpers.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/richtext/rich_page_fuzz_entry.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PageFixture : ::testing::Test {
    // The view's parent is the sink, so link clicks the page posts arrive as events there and are
    // kept in sink.targets.
    PageFixture() : view(&page, &sink) {
        // The flag is set before any load because the mark-up is converted as the text is read;
        // the no-flag test clears it before loading.
        page.linkFlags = kConvertLinkMarkup;
        view.resize(500, 300);
        view.OnInitialUpdate();
    }
    std::string Text() { return page.Document()->toPlainText().toStdString(); }
    // Character format at the first occurrence of the text.
    QTextCharFormat FormatOf(const QString& text) {
        QTextCursor c = page.Document()->find(text);
        EXPECT_FALSE(c.isNull()) << text.toStdString();
        QTextCursor one(page.Document());
        // A cursor's charFormat is the format of the character before its position, so moving one
        // past the match's start reads the match's first character rather than the one before it.
        one.setPosition(c.selectionStart() + 1);
        return one.charFormat();
    }
    // Posted link events stay queued until this call flushes them to the sink, so targets stay
    // empty until then.
    void Deliver() { QCoreApplication::sendPostedEvents(&sink); }
    LinkSink sink;
    NQRichEditDoc page;
    NQRichEditView view;
};

} // namespace

TEST_F(PageFixture, MarkupBecomesABlueUnderlinedLinkShowingOnlyTheLabel) {
    page.LoadFromBytes(Rtf("Run the <A \"FREQWORKSHEET\">frequency wizard</a> now."));
    EXPECT_EQ(Text(), "Run the frequency wizard now.");
    const QTextCharFormat f = FormatOf("frequency wizard");
    EXPECT_TRUE(f.isAnchor());
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(FormatOf("now").isAnchor());
    ASSERT_EQ(view.LinkTargets().size(), 1);
    EXPECT_EQ(view.LinkTargets()[0], "FREQWORKSHEET");
    // The click returns true at once, but its target only reaches the sink after Deliver.
    EXPECT_TRUE(view.OnLinkClicked(f.anchorHref()));
    Deliver();
    EXPECT_EQ(sink.targets, std::vector<std::string>{"FREQWORKSHEET"});
}

TEST_F(PageFixture, WithoutTheLinkFlagTheMarkupStaysText) {
    page.linkFlags = 0;
    page.LoadFromBytes(Rtf("See <a \"X\">label</a>."));
    EXPECT_EQ(Text(), "See <a \"X\">label</a>.");
    // With no conversion there is no link 0, so a click on its reference is refused.
    EXPECT_FALSE(view.OnLinkClicked(RtfReader::LinkReference(0)));
}

TEST_F(PageFixture, BrokenMarkupStopsTheConversionKeepingEarlierLinks) {
    struct Case {
        const char* body;
        const char* text;
        int links;
    };
    // Each case gives the body, the text expected after loading, and how many links were
    // converted; the first link survives in both, while the broken second tag stays as literal
    // text.
    const Case cases[] = {
        // No "</a>" after the second tag.
        {"<a \"ONE\">one</a> and <a \"TWO\">two", "one and <a \"TWO\">two", 1},
        // The tag's ">" is the close tag's own: nothing of the label goes.
        {"<a \"ONE\">one</a> <a \"TWO\"label</a> tail", "one <a \"TWO\"label</a> tail", 1},
    };
    // Each load replaces the page's text, so every case starts from a fresh document on the same
    // page.
    for (const Case& c : cases) {
        page.LoadFromBytes(Rtf(c.body));
        EXPECT_EQ(Text(), c.text) << c.body;
        EXPECT_EQ(view.ConvertedLinkCount(), c.links) << c.body;
        EXPECT_TRUE(FormatOf("one").isAnchor()) << c.body;
    }
}

TEST_F(PageFixture, MarkupWithoutQuotesIsALinkThatPostsNothing) {
    // Without quotes there is still an anchor showing only the label, but it carries no target to
    // post.
    page.LoadFromBytes(Rtf("<a target>label</a>"));
    EXPECT_EQ(Text(), "label");
    const QTextCharFormat f = FormatOf("label");
    EXPECT_TRUE(f.isAnchor());
    EXPECT_FALSE(view.OnLinkClicked(f.anchorHref()));
    Deliver();
    EXPECT_TRUE(sink.targets.empty());
}

TEST_F(PageFixture, TwelveLinksAllWork) {
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += "<a \"T" + std::to_string(i) + "\">L" + std::to_string(i) + "x</a> ";
    page.LoadFromBytes(Rtf(body));
    ASSERT_EQ(view.ConvertedLinkCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const QTextCharFormat f = FormatOf(QStringLiteral("L%1x").arg(i));
        EXPECT_TRUE(view.OnLinkClicked(f.anchorHref())) << i;
    }
    Deliver();
    ASSERT_EQ(sink.targets.size(), 12u);
    // Targets arrive in click order, so the twelfth click's target is last.
    EXPECT_EQ(sink.targets[11], "T11");
}

TEST_F(PageFixture, TheRightClickMenuIsMissingOnTutorialPages) {
    QMenu* menu = view.CreateEditMenu();
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Select All", "Copy"}));
    // The caller owns the returned menu and must delete it.
    delete menu;
    page.tutorialButtons = 1;
    // Setting tutorialButtons makes CreateEditMenu return null instead of a menu.
    EXPECT_EQ(view.CreateEditMenu(), nullptr);
}

TEST(RichEditDocTest, LoadingAMissingFileClearsThePage) {
    NQRichEditDoc page;
    page.LoadFromBytes(Rtf("Something"));
    // The failed load returns false and also empties the text loaded just before.
    EXPECT_FALSE(page.LoadFromFile("/nonexistent/page.rtf"));
    EXPECT_TRUE(page.Document()->isEmpty());
}

namespace {
class LinkWorkbook : public CNQWorkbookDoc {
public:
    // The lParam of a link message is read as a C string and copied into a std::string at once, so
    // the kept target outlives whatever the page later frees.
    void OnAppMessage(unsigned message, std::uintptr_t, std::intptr_t lParam) override {
        if (message == ID_LINK_MESSAGE) links.emplace_back(reinterpret_cast<const char*>(lParam));
    }
    std::vector<std::string> links;
};
} // namespace

TEST(RichEditLinkTest, AClickOnALinkDeliversItsTargetToTheDocument) {
    LinkWorkbook doc;
    WorkbookParts parts(&doc);
    doc.SetHost(&parts);
    CNQWorkbookView workbook(&doc);
    workbook.resize(600, 400);
    workbook.OnInitialUpdate();
    // The page is added to a shown workbook so that a real mouse click, not a direct OnLinkClicked
    // call, drives delivery.
    NQRichEditDoc* page = doc.AddRichTextPage("Tasks", true, false);
    page->linkFlags = kConvertLinkMarkup;
    page->LoadFromBytes(Rtf("Open the <a \"FREQWORKSHEET\">frequency wizard</a> here."));
    workbook.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workbook));
    NQRichEditView* view = page->View();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    // Click in the middle of the label.
    QTextCursor c = page->Document()->find("frequency wizard");
    QTextCursor mid(page->Document());
    // Four characters into the label, and one pixel right of that cursor's rectangle, lands the
    // click on a glyph of the link.
    mid.setPosition(c.selectionStart() + 4);
    const QRect r = view->cursorRect(mid);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(1, 0));
    // The link message is posted to the workbook, so its queue is flushed before the check.
    QCoreApplication::sendPostedEvents(&workbook);
    EXPECT_EQ(doc.links, std::vector<std::string>{"FREQWORKSHEET"});
    // A later conversion cannot pull the delivered text away.
    page->LoadFromBytes(Rtf("Nothing here."));
    EXPECT_EQ(doc.links[0], "FREQWORKSHEET");
}

TEST(RichPageFuzzEntryTest, HostileMarkupNeverBreaksThePage) {
    const char* inputs[] = {
        "<a <a <a </a></a>",
        "{\\rtf1 <a \"\"\">\"</a><a \"x\"></a><A \"y\">>></A>}",
        "<a \"unterminated",
        "</a><a \"T\">x</a></a><a ",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt <a \"T\">in</a>}}}",
        "",
    };
    for (const char* in : inputs)
        EXPECT_EQ(FuzzRichPageLinks(reinterpret_cast<const std::uint8_t*>(in), std::strlen(in)), 0) << in;
}
