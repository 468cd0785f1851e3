#pragma once
// Shared pieces of the rich-text page tests: a page's RTF around a body, and
// a parent that records the link clicks its page posts.

#include "views/richtext/rich_edit_doc.h"

#include <QEvent>
#include <QWidget>

#include <string>
#include <vector>

inline std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + body + "\\par}";
}

// A page in a plain parent that records the posted link events.
class LinkSink : public QWidget {
public:
    void customEvent(QEvent* e) override {
        if (e->type() == LinkClickedEvent::EventType())
            targets.push_back(static_cast<LinkClickedEvent*>(e)->target.toStdString());
    }
    std::vector<std::string> targets;
};
