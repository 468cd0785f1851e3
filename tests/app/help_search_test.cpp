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
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string HelpFolder() {
    return InstallFolder() + kHelpFolder;
}

// The staged topics (not the per-context copies nor the index of titles)
// whose text, as the help shows it, holds the words.
std::set<std::string> TopicsHolding(const QString& words) {
    // Whole words, whatever signs they begin with ("--sweep").
    QStringList escaped;
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        escaped << QRegularExpression::escape(word);
    const QRegularExpression holds(QStringLiteral("(?<!\\w)") + escaped.join(QStringLiteral("\\s+")) +
                                       QStringLiteral("(?!\\w)"),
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
// listed first of the words that begin with what was typed and marked, and
// Enter opens the topic at its section.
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

// The words users look for that the topics' text need not hold as written:
// what the desktop is called, abbreviations, the command line's switches, a
// key of two meanings, and the word the README and --help name.
constexpr IndexCase kLookedForCases[] = {
    {"dark desktop", "main_window.html", "dark-desktop"},
    {"OBW", "spectrum_analyser.html", "context-22610"},
    {"occupied bandwidth", "spectrum_analyser.html", "context-22610"},
    {"VCO gain", "vco.html", ""},
    {"adjacent channel power", "spectrum_analyser.html", "context-22610"},
    {"ACP", "spectrum_analyser.html", "context-22610"},
    {"--sweep", "command_line.html", "sweep-switch"},
    {"--set", "command_line.html", "set"},
    {"--min-yield", "command_line.html", "min-yield"},
    {"-p", "command_line.html", "window"},
    {"Ctrl+C (copy)", "edit_menu.html", "context-123170"},
    {"Ctrl+C (stop a batch study)", "command_line.html", "ctrl-c"},
    {"command line", "command_line.html", ""},
    {"search", "help_menu.html", "contents-index-search"},
};

TEST_F(HelpSearch, TheIndexOpensTheTopicItNamesForAWord) {
    help->SideTabs()->setCurrentIndex(0);
    std::vector<IndexCase> cases(std::begin(kIndexCases), std::end(kIndexCases));
    cases.insert(cases.end(), std::begin(kLookedForCases), std::end(kLookedForCases));
    for (const IndexCase& c : cases) {
        const QString word = QString::fromLatin1(c.word);
        const QList<QHelpLink> named = help->Engine()->documentsForKeyword(word);
        ASSERT_EQ(named.size(), 1) << c.word << " is not one index word of one topic";
        EXPECT_EQ(named.front().url.fileName().toStdString(), c.topic) << c.word;
        EXPECT_EQ(named.front().url.fragment().toStdString(), c.section) << c.word;

        Type(help->IndexLookFor(), word);
        // The list holds every word that contains what was typed ("--min-yield"
        // for "yield"); of those that begin with it, the word comes first.
        const QAbstractItemModel* listed = help->IndexList()->model();
        QString first;
        for (int row = 0; row < listed->rowCount() && first.isEmpty(); ++row)
            if (const QString w = listed->index(row, 0).data().toString();
                w.startsWith(word, Qt::CaseInsensitive))
                first = w;
        EXPECT_EQ(first.toLower(), word.toLower()) << c.word << " is not listed first";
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

// What users type into Search, hyphens and the command line's dashes
// included: each query lists its topic first, and every topic that holds the
// words, written with the hyphen or without it ("lock-detect" and "lock
// detect", "--sweep" and "sweep").
struct SearchCase {
    const char* typed;
    const char* first;
    // The same words as the topics may write them.
    std::vector<const char*> written;
};
const SearchCase kSearchCases[] = {
    {"lock-detect", "lock_detect.html", {"lock-detect", "lock detect"}},
    {"charge-pump", "pll.html", {"charge-pump", "charge pump"}},
    {"E-series", "parameter_properties.html", {"E-series"}},
    {"--sweep", "command_line.html", {"--sweep", "sweep"}},
    {"min-yield", "command_line.html", {"min-yield"}},
    {"exit code", "command_line.html", {"exit code"}},
    {"dark", "main_window.html", {"dark"}},
    {"OBW", "spectrum_analyser.html", {"OBW"}},
    {"Monte Carlo", "study.html", {"Monte Carlo"}},
    {"batch mode", "command_line.html", {"batch mode"}},
};

// The topics the search results list, in the order the window shows them.
std::vector<std::string> ListedTopics(const QTextBrowser& results) {
    std::vector<std::string> topics;
    for (QTextBlock block = results.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QString href = it.fragment().charFormat().anchorHref(); !href.isEmpty()) {
                topics.push_back(QUrl(href).fileName().toStdString());
                break;
            }
    return topics;
}

TEST_F(HelpSearch, WhatUsersTypeFindsItsTopicFirst) {
    help->SideTabs()->setCurrentIndex(1);
    auto* line = help->SearchQuery()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QHelpSearchEngine* search = help->Engine()->searchEngine();
    for (const SearchCase& c : kSearchCases) {
        QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
        Type(line, QString::fromLatin1(c.typed));
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 20000)) << c.typed;
        QApplication::processEvents();
        const std::vector<std::string> listed = ListedTopics(*help->SearchResults());
        ASSERT_FALSE(listed.empty()) << "searching \"" << c.typed << "\" finds nothing";
        EXPECT_EQ(listed.front(), c.first) << c.typed;
        for (const char* written : c.written) {
            const std::set<std::string> holding = TopicsHolding(QString::fromLatin1(written));
            EXPECT_FALSE(holding.empty()) << "no topic holds " << written;
            for (const std::string& topic : holding)
                EXPECT_NE(std::find(listed.begin(), listed.end(), topic), listed.end())
                    << "searching \"" << c.typed << "\" does not list " << topic << ", which holds \""
                    << written << "\"";
        }
    }
}

// What a user types, as the full-text index reads it.
TEST(HelpSearchQuery, WordsBecomeRunsOfWordsFoundSideBySide) {
    const struct {
        const char* typed;
        const char* query;
    } cases[] = {
        {"lock-detect", "\"lock detect\""},
        {"--sweep", "\"sweep\""},
        {"exit code", "\"exit\" \"code\""},
        {"Report.Lock Time", "\"Report Lock\" \"Time\""},
        {"\"phase margin\" 45", "\"phase margin\" \"45\""},
        {"osc*", "\"osc\"*"},
        {"Ctrl+C", "\"Ctrl C\""},
        {"-- ? ", ""},
        {"an \"open quote", "\"an\" \"open\" \"quote\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpSearchQuery(QString::fromLatin1(c.typed)).toStdString(), c.query) << c.typed;
}

// Which index words name what was typed, and how closely.
TEST(HelpSearchQuery, AnIndexWordNamesWhatWasTyped) {
    const struct {
        const char* word;
        const char* typed;
        int rank;
    } cases[] = {
        {"--sweep", "--sweep", 0},
        {"sweep", "--sweep", 1},
        {"lock detect", "lock-detect", 1},
        {"OBW", "obw", 0},
        {"exit codes", "exit code", 2},
        {"dark desktop", "dark", 2},
        {"--min-yield", "min-yield", 1},
        {"yield", "min-yield", -1},
        {"sweep", "", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpIndexWordRank(QString::fromLatin1(c.word), QString::fromLatin1(c.typed)), c.rank)
            << c.word << " for " << c.typed;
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
