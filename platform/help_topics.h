#pragma once
// The help topics of the installation: HTML files in res/help/. A help
// context n opens "<n>.html"; "default.html" is the topic help starts on,
// "index.html" lists every topic, and "keywords.txt" names the topic of each
// help keyword (one "keyword topic.html" per line; '#' starts a comment line).
// A topic that answers several contexts may give one of them a section of its
// own, which starts with the anchor HelpAnchorName names.

#include <map>
#include <string>

inline constexpr const char* kHelpFolder = "res/help/";
inline constexpr const char* kHelpDefaultTopic = "default.html";
inline constexpr const char* kHelpIndexTopic = "index.html";
inline constexpr const char* kHelpKeywordList = "keywords.txt";

// The file name of a help context's topic.
std::string HelpTopicFileName(int helpContext);

// The anchor that starts a context's own section inside its topic
// (<a name="context-n">); the help opens the context scrolled to it.
std::string HelpAnchorName(int helpContext);

// Keyword to topic file; malformed lines (one word, more than two) are skipped.
std::map<std::string, std::string> ParseHelpKeywords(const std::string& text);
