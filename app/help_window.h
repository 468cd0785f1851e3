#pragma once
// The help window: one HTML topic per help context under res/help/, read in
// a browser with Back, Forward and Contents (every topic by title). A
// context that has a section of its own in its topic opens scrolled to it.
// Beside the browser, an Index finds a topic by the words the topics name
// for it, and Search finds every topic whose text holds the words asked for
// (those the Index names for the words first):
// Qt's help engine reads both from the compressed help installed with the
// topics, and keeps its collection and its search index in a folder the
// program may write (the user's cache, or a test's own folder).
// It first opens beside the window it belongs to, and stays whole on the
// screen until the user moves it; Escape closes it.

#include "platform/view_interfaces.h"

#include <QTextBrowser>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

class QAction;
class QHelpEngine;
class QHelpIndexWidget;
class QHelpSearchQueryWidget;
class QHelpSearchResult;
class QLineEdit;
class QMoveEvent;
class QResizeEvent;
class QTabWidget;
class QUrl;

// A search result's excerpt as HTML. The search index keeps a topic's text
// with its signs escaped (&quot;, &amp;, &lt;, &gt;) and cuts an excerpt at
// words, so that an escaped sign at either end of it loses its '&' or its
// ';' ("quot;There is", "reads &quot..."): each such piece becomes the sign
// again, so that every sign is escaped once and none shows as its name. The
// words found stay bold.
QString HelpSearchExcerpt(const QString& snippet);

// What a user types into Search, as the help engine's full-text index reads
// it. The index keeps a topic's words without their signs, so that
// "lock-detect" is the two words "lock" and "detect" there, and "--sweep"
// the word "sweep"; the engine reads signs as operators of its own, and a
// hyphen or a leading dash made it find nothing. Each word typed becomes
// the run of words it holds, found side by side ("lock-detect" finds
// "lock-detect" and "lock detect" alike), a text in double quotes one such
// run, and a word that ends in '*' the words that begin so. A topic must
// hold every run. Empty when nothing typed is a word.
QString HelpSearchQuery(const QString& typed);

// How well an index word names what a user typed into Search, for listing
// the topic it names first: 0 the word as typed ("--sweep"), 1 the same words
// whatever the signs and letter case ("sweep", "Lock detect" for
// "lock-detect"), 2 a word that begins with them ("exit codes" for "exit
// code", "dark desktop" for "dark"); -1 none of these.
int HelpIndexWordRank(const QString& word, const QString& typed);

class HelpWindow : public QWidget, public IHelpViewer {
    Q_OBJECT
public:
    // folder: the installed topics; collectionFolder: where the help engine
    // keeps its collection and search index (made when missing; none: the
    // window has no Index and Search).
    HelpWindow(const QString& folder, const QString& collectionFolder, QWidget* parent = nullptr);
    // Context 0 (a row or control without a topic of its own) opens the
    // default topic, the help's contents.
    void OpenHelpTopic(int helpContext) override;
    // The default topic, then the keyword's topic from the index; the index
    // when the keyword is unknown.
    void ShowKeyword(const QString& keyword);
    void ShowDefaultTopic();
    void ShowIndex();

    // The context of the topic opened last (0 for the contents).
    int LastContext() const { return m_lastContext; }
    // Whether that context had a topic (false: the "No help topic" page).
    bool LastContextHadTopic() const { return m_lastFound; }
    QTextBrowser* Browser() const { return m_browser; }
    QAction* BackAction() const { return m_back; }
    QAction* ForwardAction() const { return m_forward; }
    QAction* ContentsAction() const { return m_contents; }
    // The side panel's Index and Search tabs, and their parts.
    QTabWidget* SideTabs() const { return m_side; }
    QLineEdit* IndexLookFor() const { return m_lookFor; }
    QHelpIndexWidget* IndexList() const { return m_index; }
    QHelpSearchQueryWidget* SearchQuery() const { return m_query; }
    // Every topic the last search found, by title, each with its excerpt.
    QTextBrowser* SearchResults() const { return m_results; }
    // The help engine, made when the window is first shown; null before, or
    // without a collection folder or compressed help.
    QHelpEngine* Engine() const { return m_engine; }
    // Whether the search index is still being made.
    bool Indexing() const { return m_indexing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFile(const QString& file, const QString& anchor = {});
    // A page of the compressed help (qthelp://...), shown from the installed topics.
    void ShowHelpUrl(const QUrl& url);
    // The topics whose index words name what was typed into Search, each
    // with the best rank of its words (HelpIndexWordRank).
    std::map<QString, int> IndexedTopics(const QString& typed);
    // Made on the first showing: the engine, its collection and search index,
    // and the Index and Search tabs.
    void StartEngine();
    // A topic of the help folder by its file name; the HTML given when it is not there.
    void ShowTopicOr(const char* topic, const QString& missing);
    void Present();
    void PlaceBesideOwner();
    // Looks at a move or resize of the shown window until the user's first.
    void CheckPlace();
    // More than a tenth of the frame lies outside its screen's available area.
    bool OutOfPlace(const QRect& frame) const;
    // Opened while a modal dialog waits, the help belongs to that dialog so
    // that it stays above it and takes input; it goes back to its owner when
    // the dialog closes.
    // closing: a dialog on its way out, which cannot take the help.
    void FollowModalDialog(QWidget* closing = nullptr);

    QString m_folder;
    QString m_collectionFolder;
    QTabWidget* m_side = nullptr;
    QLineEdit* m_lookFor = nullptr;
    QHelpIndexWidget* m_index = nullptr;
    QHelpSearchQueryWidget* m_query = nullptr;
    QTextBrowser* m_results = nullptr;
    QHelpEngine* m_engine = nullptr;
    // The search index is being made; a search asked for meanwhile waits.
    bool m_indexing = false;
    QString m_pendingSearch;
    // What the user typed for the search asked for last, and the topics'
    // index words (word, topic file), read at the first search.
    QString m_searchTyped;
    std::vector<std::pair<QString, QString>> m_indexWords;
    bool m_indexWordsRead = false;
    QTextBrowser* m_browser;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_contents;
    bool m_placed = false;
    // Moves and resizes are looked at (CheckPlace) until the user's first.
    bool m_watchingPlace = false;
    bool m_placedFramed = false;
    bool m_correctionQueued = false;
    int m_corrections = 0;
    static constexpr int kMostCorrections = 20;
    int m_lastContext = 0;
    bool m_lastFound = true;
};
