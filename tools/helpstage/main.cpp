// helpstage: turns the help sources into the installed help folder.
//
//   helpstage [--require <context list>] <source folder> <help folder>
//
// A source topic is an HTML page whose comment line "<!-- contexts: n n ... -->"
// lists the help contexts it answers. A context with a section of its own in
// the topic starts it with the anchor <a name="context-n">, and the help opens
// the context scrolled there; an anchor of a context the topic does not list
// is refused. Every topic is copied as it is; every context gets "<n>.html":
// the topic itself, or, when several topics answer the same context, a page
// that links each of them (at the context's section where it has one).
// index.html, the Contents, lists all topics by title; keywords.txt is copied
// after each of its topics is checked. The topics' index words ("<!-- keywords: ... -->")
// go into the help project qelstudio.qhp beside them, from which the build
// makes the compressed help that the keyword index and the full-text search
// read; a word given to two topics, or naming a section its topic lacks, is
// refused. With --require, every context of the list (one per
// line, the context number first; '#' starts a comment) must have a topic:
// the contexts without one are named and the staging fails.

#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "tools/common/tool_main.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The help project beside the staged topics, from which the build makes the
// compressed help; it is not installed.
constexpr const char* kHelpProjectFile = "qelstudio.qhp";

struct Topic {
    std::string file;
    std::string title;
    std::string html;
    std::set<int> anchors;
    std::vector<HelpIndexWord> words;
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

// The contexts whose sections the topic marks with <a name="context-n">.
std::set<int> Anchors(const fs::path& path, const std::string& html, const std::vector<int>& listed) {
    static const std::regex anchor(R"re(<a\s+name\s*=\s*"context-([0-9]+)")re", std::regex::icase);
    std::set<int> anchors;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), anchor); it != std::sregex_iterator();
         ++it) {
        const int context = std::stoi((*it)[1].str());
        if (std::find(listed.begin(), listed.end(), context) == listed.end())
            throw std::runtime_error(path.string() + ": the section context-" + std::to_string(context) +
                                     " is of a context the topic does not list");
        if (!anchors.insert(context).second)
            throw std::runtime_error(path.string() + ": two sections context-" + std::to_string(context));
    }
    return anchors;
}

// The contexts of a list: the first number of every line that is not a comment.
std::vector<std::pair<int, std::string>> RequiredContexts(const fs::path& path) {
    std::vector<std::pair<int, std::string>> required;
    std::istringstream lines(Read(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t used = 0;
        int context = 0;
        try {
            context = std::stoi(line, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || context <= 0)
            throw std::runtime_error(path.string() + ": '" + line + "' does not start with a help context");
        required.emplace_back(context, line);
    }
    return required;
}

// Text for an XML attribute or element.
std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Checks each topic's index words: a word names one topic, and its section is there.
void CheckIndexWords(const std::vector<Topic>& topics) {
    std::map<std::string, std::string> owner;
    for (const Topic& topic : topics) {
        for (const HelpIndexWord& w : topic.words) {
            if (!w.anchor.empty() && topic.html.find("name=\"" + w.anchor + "\"") == std::string::npos)
                throw std::runtime_error(topic.file + ": the index word '" + w.word + "' names the section " +
                                         w.anchor + ", which the topic does not have");
            const auto [it, added] = owner.emplace(Lower(w.word), topic.file);
            if (!added)
                throw std::runtime_error(topic.file + ": the index word '" + w.word + "' is " + it->second +
                                         "'s already");
        }
    }
}

// The help project of the topics: the contents by title, the index words and
// the topic files (not the per-context copies, which would show each page twice).
std::string HelpProject(const std::vector<const Topic*>& byTitle) {
    std::string qhp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QtHelpProject version=\"1.0\">\n";
    qhp += std::string("  <namespace>") + kHelpNamespace + "</namespace>\n";
    qhp += std::string("  <virtualFolder>") + kHelpVirtualFolder + "</virtualFolder>\n";
    qhp += "  <filterSection>\n    <toc>\n      <section title=\"CVN QEL Design Studio Help\" ref=\"" +
           std::string(kHelpDefaultTopic) + "\">\n";
    for (const Topic* t : byTitle)
        qhp += "        <section title=\"" + Xml(t->title) + "\" ref=\"" + Xml(t->file) + "\"/>\n";
    qhp += "      </section>\n    </toc>\n    <keywords>\n";
    for (const Topic* t : byTitle)
        for (const HelpIndexWord& w : t->words)
            qhp += "      <keyword name=\"" + Xml(w.word) + "\" ref=\"" +
                   Xml(t->file + (w.anchor.empty() ? "" : "#" + w.anchor)) + "\"/>\n";
    qhp += "    </keywords>\n    <files>\n";
    for (const Topic* t : byTitle)
        qhp += "      <file>" + Xml(t->file) + "</file>\n";
    qhp += "    </files>\n  </filterSection>\n</QtHelpProject>\n";
    return qhp;
}

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n" + body + "</body>\n</html>\n";
}

int Stage(const fs::path& source, const fs::path& target, const fs::path& requiredList) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().extension() == ".html") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    fs::create_directories(target);

    std::vector<Topic> topics;
    std::map<int, std::vector<std::size_t>> byContext;
    for (const fs::path& path : files) {
        Topic topic{path.filename().string(), {}, Read(path), {}, {}};
        topic.title = Between(topic.html, "<title>", "</title>");
        if (topic.title.empty()) throw std::runtime_error(path.string() + ": the topic has no <title>");
        if (topic.file == kHelpIndexTopic)
            throw std::runtime_error(path.string() + ": the index is made here");
        const std::vector<int> contexts = Contexts(path, topic.html);
        topic.anchors = Anchors(path, topic.html, contexts);
        topic.words = ParseHelpIndexWords(topic.html);
        for (int context : contexts)
            byContext[context].push_back(topics.size());
        Write(target / topic.file, topic.html);
        topics.push_back(std::move(topic));
    }
    CheckIndexWords(topics);
    // Before the index, which marks the staging done: a context the program
    // can ask for and no topic answers fails it.
    if (!requiredList.empty()) {
        int missing = 0;
        for (const auto& [context, line] : RequiredContexts(requiredList)) {
            if (byContext.count(context)) continue;
            if (missing++ == 0)
                std::fprintf(stderr,
                             "helpstage: the program can ask for help contexts that no topic answers:\n");
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
        if (missing != 0) {
            std::fprintf(
                stderr,
                "helpstage: %d help contexts without a topic (name them in a topic's contexts line)\n",
                missing);
            return 1;
        }
    }
    for (const auto& [context, answering] : byContext) {
        const std::string name = HelpTopicFileName(context);
        if (fs::exists(source / name)) throw std::runtime_error(name + " is both a topic and a help context");
        if (answering.size() == 1) {
            Write(target / name, topics[answering.front()].html);
            continue;
        }
        std::string body = "<p>This help is shared by several topics:</p>\n<ul>\n";
        for (std::size_t i : answering) {
            const std::string section = topics[i].anchors.count(context) ? "#" + HelpAnchorName(context) : "";
            body += "<li><a href=\"" + topics[i].file + section + "\">" + topics[i].title + "</a></li>\n";
        }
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
    Write(target / kHelpProjectFile, HelpProject(sorted));
    // The Contents button's page; the Index is the help window's tab of words.
    Write(target / kHelpIndexTopic, Page("Contents", index + "</ul>\n"));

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
        fs::path required;
        int first = 1;
        if (argc > 2 && std::string(argv[1]) == "--require") {
            required = argv[2];
            first = 3;
        }
        if (argc - first != 2) {
            std::fprintf(stderr,
                         "usage: helpstage [--require <context list>] <source folder> <help folder>\n");
            return 2;
        }
        return Stage(argv[first], argv[first + 1], required);
    });
}
