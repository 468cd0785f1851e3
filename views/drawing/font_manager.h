#pragma once
// The application's nine named drawing fonts, looked up by id.

#include "core/containers.h"
#include "core/network/results.h"

#include <QFont>

#include <string>

struct NQFontEntry {
    int id = 0;
    std::string name;
    NQFontInfo info; // face, height in worksheet units, weight
    QFont font;      // made once from info
    NQFontEntry* m_pNext = nullptr;
};

class NQFontManager {
public:
    // Makes the nine fonts; each entry is pushed at the head, so the list
    // runs from the highest id down.
    NQFontManager();
    NQFontManager(const NQFontManager&) = delete;
    NQFontManager& operator=(const NQFontManager&) = delete;
    virtual ~NQFontManager();

    // The first entry with the id; none for an unknown id.
    const NQFontEntry* Find(int id) const;

    // The one the application made at start-up: the newest living manager.
    static NQFontManager* Instance();

    // The font a text without one of the table's fonts is drawn in.
    static QFont DefaultFont();

    Slist<NQFontEntry> fonts;

private:
    static NQFontManager* s_instance;
    NQFontManager* m_previous = nullptr;
};

// The QFont of a model font descriptor: the one place that makes one.
QFont MakeFont(const NQFontInfo& info);
