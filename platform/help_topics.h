#pragma once
// The help topics of the installation: HTML files in res/help/. A help
// context n opens "<n>.html"; "default.html" is the topic help starts on,
// "index.html" lists every topic, and "keywords.txt" names the topic of each
// help keyword (one "keyword topic.html" per line; '#' starts a comment line).

#include <map>
#include <string>

inline constexpr const char* kHelpFolder = "res/help/";
inline constexpr const char* kHelpDefaultTopic = "default.html";
inline constexpr const char* kHelpIndexTopic = "index.html";
inline constexpr const char* kHelpKeywordList = "keywords.txt";

// The file name of a help context's topic.
std::string HelpTopicFileName(int helpContext);

// Keyword to topic file; malformed lines (one word, more than two) are skipped.
std::map<std::string, std::string> ParseHelpKeywords(const std::string& text);
