/*
 * Builds the table of drawing fonts and keeps the newest manager reachable through Instance. The
 * constructor gives each row of kRows an id counting from 0 in table order, an Arial face at
 * weight 400 with the row's height, and a ready QFont. It then chains itself in front of the
 * previous instance. Find walks the list linearly from the head.
 */
#include "views/drawing/font_manager.h"

#include "views/drawing/sheet_geometry.h"

NQFontManager* NQFontManager::s_instance = nullptr;

QFont MakeFont(const NQFontInfo& info) {
    return MakeSheetFont(info.face, info.height, info.weight);
}

NQFontManager::NQFontManager() {
    struct Row {
        const char* name;
        int height;
    };
    static const Row kRows[] = {{"Text1", 20},
                                {"Text2", 25},
                                {"Text3", 30},
                                {"Text4", 40},
                                {"Text5", 50},
                                {"Component RefDes", 30},
                                {"Cpt Value / Part No", 30},
                                {"Chip Pin Label", 30},
                                {"Chip Pin Number", 30}};
    int id = 0;
    for (const Row& row : kRows) {
        auto* e = new NQFontEntry;
        e->id = id++;
        e->name = row.name;
        e->info = NQFontInfo{"Arial", row.height, 400};
        e->font = MakeFont(e->info);
        fonts.PushHead(e);
    }
    // The destructor puts m_previous back only while this manager is still the current instance.
    m_previous = s_instance;
    s_instance = this;
}

NQFontManager::~NQFontManager() {
    if (s_instance == this) s_instance = m_previous;
}

const NQFontEntry* NQFontManager::Find(int id) const {
    for (const NQFontEntry* e = fonts.head; e; e = e->m_pNext)
        if (e->id == id) return e;
    return nullptr;
}

NQFontManager* NQFontManager::Instance() {
    return s_instance;
}

QFont NQFontManager::DefaultFont() {
    // Built once, on the first call, and returned as a copy each time.
    static const QFont font = MakeFont(NQFontInfo{"Arial", 30, 400});
    return font;
}
