#pragma once
// The help topics of the installation: HTML files in res/help/. A help
// context n opens "<n>.html"; "default.html" is the topic help starts on,
// "index.html" lists every topic, and "keywords.txt" names the topic of each
// help keyword (one "keyword topic.html" per line; '#' starts a comment line).
// A topic that answers several contexts may give one of them a section of its
// own, which starts with the anchor HelpAnchorName names.
// The keyword index and the full-text search read "qelstudio.qch", Qt's
// compressed help made from the topics at build time: each topic names its
// index words in a comment "<!-- keywords: word; word #anchor; ... -->", a
// word with an anchor opening the topic at that section.

#include <map>
#include <string>
#include <vector>

inline constexpr const char* kHelpFolder = "res/help/";
inline constexpr const char* kHelpDefaultTopic = "default.html";
inline constexpr const char* kHelpIndexTopic = "index.html";
inline constexpr const char* kHelpKeywordList = "keywords.txt";
// The compressed help of the topics, its namespace and the folder its pages
// stand in (their address: qthelp://<namespace>/<folder>/<topic>).
inline constexpr const char* kHelpCompressedFile = "qelstudio.qch";
inline constexpr const char* kHelpNamespace = "com.quillon.qelstudio";
inline constexpr const char* kHelpVirtualFolder = "help";

// The file name of a help context's topic.
std::string HelpTopicFileName(int helpContext);

// The anchor that starts a context's own section inside its topic
// (<a name="context-n">); the help opens the context scrolled to it.
std::string HelpAnchorName(int helpContext);

// Keyword to topic file; malformed lines (one word, more than two) are skipped.
std::map<std::string, std::string> ParseHelpKeywords(const std::string& text);

// One index word of a topic and the section it opens (an anchor name, empty
// for the topic's beginning).
struct HelpIndexWord {
    std::string word;
    std::string anchor;
};

// The index words a topic's comment "<!-- keywords: ... -->" names, in its
// order; runs of blanks and line ends inside a word are one blank. None when
// the topic has no such comment.
std::vector<HelpIndexWord> ParseHelpIndexWords(const std::string& html);
