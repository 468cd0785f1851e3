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
        if (words >> keyword >> topic && !(words >> extra)) keywords.emplace(keyword, topic);
    }
    return keywords;
}
