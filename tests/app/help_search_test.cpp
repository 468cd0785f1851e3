// Finding help by word: the help window's Index opens the topic its index
// names for a word typed in "Look for", and its Search lists every topic
// whose text holds the words typed. The help engine keeps its collection and
// search index in a folder of the test's own.

#include "app/help_window.h"
#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "tests/app_e2e/program_driver.h"

#include <QApplication>
#include <QFont>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResult>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string HelpFolder() {
    return InstallFolder() + kHelpFolder;
}

// The staged topics (not the per-context copies nor the index of titles)
// whose text, as the help shows it, holds the words.
std::set<std::string> TopicsHolding(const QString& words) {
    QString pattern = QStringLiteral("\\b");
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (pattern.size() > 2) pattern += QStringLiteral("\\s+");
        pattern += QRegularExpression::escape(word);
    }
    const QRegularExpression holds(pattern + QStringLiteral("\\b"),
                                   QRegularExpression::CaseInsensitiveOption);
    std::set<std::string> topics;
    for (const auto& entry : fs::directory_iterator(HelpFolder())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".html" || name == kHelpIndexTopic ||
            std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const auto bytes = ReadWholeFile(entry.path());
        QTextDocument page;
        page.setHtml(QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), int(bytes->size())));
        if (page.toPlainText().contains(holds)) topics.insert(name);
    }
    return topics;
}

struct HelpSearch : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(collection.isValid());
        help = std::make_unique<HelpWindow>(QString::fromStdString(HelpFolder()), collection.path());
        help->ShowDefaultTopic();
        ASSERT_NE(help->Engine(), nullptr) << "no help engine over " << HelpFolder();
        QHelpIndexModel* index = help->Engine()->indexModel();
        ASSERT_TRUE(WaitUntil([&] { return !index->isCreatingIndex() && index->rowCount() > 0; }, 20000));
        ASSERT_TRUE(WaitUntil([&] { return !help->Indexing(); }, 60000));
        help->activateWindow();
        WaitUntil([&] { return QApplication::activeWindow() == help.get(); }, 5000);
    }
    // Replaces what a line holds by the words, typed.
    static void Type(QLineEdit* line, const QString& words) {
        line->setFocus();
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, words);
        QTest::keyClick(line, Qt::Key_Return);
    }

    QTemporaryDir collection;
    std::unique_ptr<HelpWindow> help;
};

// The words a new engineer looked for: each is an index word of its topic,
// listed first when typed, and Enter opens the topic at its section.
struct IndexCase {
    const char* word;
    const char* topic;
    const char* section;
};
constexpr IndexCase kIndexCases[] = {
    {"sensitivity", "receiver.html", "context-22509"}, {"IIP3", "receiver.html", "context-22510"},
    {"lock time", "transient.html", "lock-times"},     {"yield", "study.html", "yield"},
    {"Bmin", "receiver.html", "context-22504"},
};

TEST_F(HelpSearch, TheIndexOpensTheTopicItNamesForAWord) {
    help->SideTabs()->setCurrentIndex(0);
    for (const IndexCase& c : kIndexCases) {
        const QString word = QString::fromLatin1(c.word);
        const QList<QHelpLink> named = help->Engine()->documentsForKeyword(word);
        ASSERT_EQ(named.size(), 1) << c.word << " is not one index word of one topic";
        EXPECT_EQ(named.front().url.fileName().toStdString(), c.topic) << c.word;
        EXPECT_EQ(named.front().url.fragment().toStdString(), c.section) << c.word;

        Type(help->IndexLookFor(), word);
        const QModelIndex first = help->IndexList()->model()->index(0, 0);
        EXPECT_EQ(first.data().toString().toLower(), word.toLower()) << c.word << " is not listed first";
        EXPECT_EQ(help->IndexList()->currentIndex().data().toString().toLower(), word.toLower()) << c.word;
        const QUrl shown = help->Browser()->source();
        EXPECT_EQ(shown.fileName().toStdString(), c.topic) << c.word;
        EXPECT_EQ(shown.fragment().toStdString(), c.section) << c.word;
    }
}

// The paragraph an index word opens at, as the help window shows it.
QString ParagraphAt(QTextBrowser* browser, const QString& anchor) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(anchor)) return block.text();
    return {};
}

// A word that names a quantity opens where the topic says what it is.
TEST_F(HelpSearch, TheIndexOpensAQuantityAtItsDefinition) {
    const struct {
        const char* word;
        const char* defines;
    } cases[] = {
        {"lock time", "Each is the time the error last came within its tolerance"},
        {"yield", "the share of samples inside every limit"},
    };
    help->SideTabs()->setCurrentIndex(0);
    for (const auto& c : cases) {
        Type(help->IndexLookFor(), QString::fromLatin1(c.word));
        const QUrl shown = help->Browser()->source();
        ASSERT_FALSE(shown.fragment().isEmpty()) << c.word;
        EXPECT_TRUE(ParagraphAt(help->Browser(), shown.fragment()).contains(QString::fromLatin1(c.defines)))
            << c.word << " opens " << shown.toString().toStdString();
    }
}

TEST_F(HelpSearch, TheSearchListsEveryTopicWhoseTextHoldsTheWords) {
    help->SideTabs()->setCurrentIndex(1);
    auto* line = help->SearchQuery()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QHelpSearchEngine* search = help->Engine()->searchEngine();
    for (const IndexCase& c : kIndexCases) {
        const QString words = QString::fromLatin1(c.word);
        const std::set<std::string> holding = TopicsHolding(words);
        ASSERT_FALSE(holding.empty()) << "no topic holds " << c.word;
        QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
        Type(line, words);
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 20000)) << c.word;
        std::set<std::string> listed;
        for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
            listed.insert(r.url().fileName().toStdString());
        for (const std::string& topic : holding)
            EXPECT_TRUE(listed.count(topic)) << "searching \"" << c.word << "\" does not list " << topic;
        // Each topic once, by its own page, not by a copy made for a help context.
        for (const std::string& topic : listed)
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(topic[0]))) << topic;
    }
}

// What the search lists shows the topics' signs as signs: no excerpt or
// title shows an escaped sign's name, whole or cut, for words whose
// excerpts cut through quoted texts.
TEST_F(HelpSearch, TheResultsShowEachSignOnce) {
    help->SideTabs()->setCurrentIndex(1);
    auto* line = help->SearchQuery()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QHelpSearchEngine* search = help->Engine()->searchEngine();
    const QRegularExpression name(QStringLiteral("&(quot|amp|lt|gt)|\\b(quot|amp|lt|gt);"));
    qsizetype quotes = 0;
    for (const char* words : {"reached", "error", "message", "warning", "report"}) {
        QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
        Type(line, QString::fromLatin1(words));
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 20000)) << words;
        QApplication::processEvents();
        const QString shown = help->SearchResults()->toPlainText();
        quotes += shown.count(QLatin1Char('"'));
        EXPECT_FALSE(shown.contains(name)) << words << ":\n" << shown.toStdString();
    }
    EXPECT_GE(quotes, 4) << "the excerpts cut through no quoted text";
}

// The cuts the search index makes through escaped signs, as it made them in
// the help's own topics.
TEST(HelpSearchExcerpt, ASignCutAtEitherEndIsTheSignAgain) {
    const struct {
        const char* snippet;
        const char* shown;
    } cases[] = {
        {"...report reads &quot;not <b>reached</b> within the Stop Time&quot...",
         "...report reads \"not reached within the Stop Time\"..."},
        {"...quot;There is an <b>error</b> in the installation, reinstall CVN...",
         "...\"There is an error in the installation, reinstall CVN..."},
        {"...for example <b>Report</b>.Lock Detect Time &lt;= 500u...",
         "...for example Report.Lock Detect Time <= 500u..."},
        {"...amp; <b>sync</b> word &gt", "...& sync word >"},
        {"a quote of its own: <b>quot</b>", "a quote of its own: quot"},
    };
    for (const auto& c : cases) {
        QTextDocument page;
        page.setHtml(HelpSearchExcerpt(QString::fromLatin1(c.snippet)));
        EXPECT_EQ(page.toPlainText().toStdString(), c.shown) << c.snippet;
    }
    QTextDocument bold;
    bold.setHtml(HelpSearchExcerpt(QStringLiteral("...the <b>yield</b>: the share...")));
    QTextCursor found = bold.find(QStringLiteral("yield"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
