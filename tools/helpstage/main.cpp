// helpstage: turns the help sources into the installed help folder.
//
//   helpstage <source folder> <help folder>
//
// A source topic is an HTML page whose comment line "<!-- contexts: n n ... -->"
// lists the help contexts it answers. Every topic is copied as it is; every
// context gets "<n>.html": the topic itself, or, when several topics answer
// the same context, a page that links each of them. index.html lists all
// topics by title; keywords.txt is copied after each of its topics is checked.

#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "tools/common/tool_main.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Topic {
    std::string file;
    std::string title;
    std::string html;
};

std::string Read(const fs::path& path) {
    auto bytes = ReadWholeFile(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    return std::string(bytes->begin(), bytes->end());
}

void Write(const fs::path& path, const std::string& text) {
    if (!WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end())))
        throw std::runtime_error("cannot write " + path.string());
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return {};
    return text.substr(start + open.size(), end - start - open.size());
}

std::vector<int> Contexts(const fs::path& path, const std::string& html) {
    std::vector<int> contexts;
    std::istringstream words(Between(html, "<!-- contexts:", "-->"));
    std::string word;
    while (words >> word) {
        std::size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(word, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != word.size() || value <= 0)
            throw std::runtime_error(path.string() + ": '" + word + "' is not a help context");
        contexts.push_back(value);
    }
    return contexts;
}

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n" + body + "</body>\n</html>\n";
}

int Stage(const fs::path& source, const fs::path& target) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().extension() == ".html") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    fs::create_directories(target);

    std::vector<Topic> topics;
    std::map<int, std::vector<std::size_t>> byContext;
    for (const fs::path& path : files) {
        Topic topic{path.filename().string(), {}, Read(path)};
        topic.title = Between(topic.html, "<title>", "</title>");
        if (topic.title.empty()) throw std::runtime_error(path.string() + ": the topic has no <title>");
        if (topic.file == kHelpIndexTopic)
            throw std::runtime_error(path.string() + ": the index is made here");
        for (int context : Contexts(path, topic.html))
            byContext[context].push_back(topics.size());
        Write(target / topic.file, topic.html);
        topics.push_back(std::move(topic));
    }
    for (const auto& [context, answering] : byContext) {
        const std::string name = HelpTopicFileName(context);
        if (fs::exists(source / name)) throw std::runtime_error(name + " is both a topic and a help context");
        if (answering.size() == 1) {
            Write(target / name, topics[answering.front()].html);
            continue;
        }
        std::string body = "<p>This help is shared by several topics:</p>\n<ul>\n";
        for (std::size_t i : answering)
            body += "<li><a href=\"" + topics[i].file + "\">" + topics[i].title + "</a></li>\n";
        Write(target / name, Page("Help topics", body + "</ul>\n"));
    }

    std::vector<const Topic*> sorted;
    for (const Topic& t : topics)
        sorted.push_back(&t);
    std::sort(sorted.begin(), sorted.end(),
              [](const Topic* a, const Topic* b) { return a->title < b->title; });
    std::string index = "<ul>\n";
    for (const Topic* t : sorted)
        index += "<li><a href=\"" + t->file + "\">" + t->title + "</a></li>\n";
    Write(target / kHelpIndexTopic, Page("Index", index + "</ul>\n"));

    const std::string keywords = Read(source / kHelpKeywordList);
    for (const auto& [keyword, file] : ParseHelpKeywords(keywords))
        if (!fs::exists(target / file))
            throw std::runtime_error(std::string(kHelpKeywordList) + ": keyword '" + keyword +
                                     "' names no topic (" + file + ")");
    Write(target / kHelpKeywordList, keywords);
    if (!fs::exists(target / kHelpDefaultTopic))
        throw std::runtime_error(std::string("no ") + kHelpDefaultTopic);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return RunTool("helpstage", [&] {
        if (argc != 3) {
            std::fprintf(stderr, "usage: helpstage <source folder> <help folder>\n");
            return 2;
        }
        return Stage(argv[1], argv[2]);
    });
}
