/*
 * Turns a help context number into its topic file name and anchor, and parses the two text forms
 * that tie words to topics: the keyword list and the index comment inside a topic's HTML. Both
 * parsers take text already read and skip what does not fit.
 */
#include "platform/help_topics.h"

#include <sstream>

std::string HelpTopicFileName(int helpContext) {
    return std::to_string(helpContext) + ".html";
}

std::string HelpAnchorName(int helpContext) {
    return "context-" + std::to_string(helpContext);
}

std::map<std::string, std::string> ParseHelpKeywords(const std::string& text) {
    std::map<std::string, std::string> keywords;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        std::string topic;
        std::string extra;
        // A line counts only with exactly two words, since a third makes the extraction of extra
        // succeed; emplace keeps the first topic of a keyword, so a later duplicate line is
        // ignored.
        if (words >> keyword >> topic && !(words >> extra)) keywords.emplace(keyword, topic);
    }
    return keywords;
}

std::vector<HelpIndexWord> ParseHelpIndexWords(const std::string& html) {
    std::vector<HelpIndexWord> words;
    const std::string open = "<!-- keywords:";
    const std::size_t start = html.find(open);
    if (start == std::string::npos) return words;
    const std::size_t end = html.find("-->", start);
    if (end == std::string::npos) return words;
    std::istringstream entries(html.substr(start + open.size(), end - start - open.size()));
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        // The entry's words, with any run of blanks made one.
        std::istringstream parts(entry);
        std::string part;
        HelpIndexWord word;
        while (parts >> part) {
            // A lone "#" is kept as a word; a later anchor in the same entry replaces an earlier
            // one, and an entry with an anchor but no word is dropped.
            if (part.size() > 1 && part[0] == '#') {
                word.anchor = part.substr(1);
                continue;
            }
            if (!word.word.empty()) word.word += ' ';
            word.word += part;
        }
        if (!word.word.empty()) words.push_back(std::move(word));
    }
    return words;
}
