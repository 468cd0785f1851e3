/*
 * Holds the hand-off text as an ordered list of sections, each an ordered list of key/value
 * entries, with linear searches by name. SetSection finds or appends the current section that the
 * Set calls write into; GetText renders everything, and the Find methods read back without
 * touching the current section.
 */
#include "chipdata/simple_ini_file.h"

#include "platform/format.h"

#include <cstring>

bool SimpleIniFile::SetSection(const char* name) {
    // A null name means the empty name, so it finds or creates that section.
    const std::string n = name ? name : "";
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].name == n) {
            m_current = static_cast<int>(i);
            return true;
        }
    }
    m_sections.push_back({n, {}});
    m_current = static_cast<int>(m_sections.size()) - 1;
    return true;
}

bool SimpleIniFile::SetString(const char* key, const char* value) {
    if (m_current < 0 || !key) return false;
    IniSection& section = m_sections[static_cast<std::size_t>(m_current)];
    const std::string v = value ? value : "";
    for (IniEntry& e : section.entries) {
        if (e.key == key) {
            e.value = v;
            return true;
        }
    }
    // A new key goes to the end, which keeps first-set order.
    section.entries.push_back({key, v});
    return true;
}

bool SimpleIniFile::SetDouble(const char* key, double value) {
    // "%f" gives six decimals: 0.5 is written as 0.500000.
    return SetString(key, Format("%f", value).c_str());
}

bool SimpleIniFile::SetInt(const char* key, int value) {
    return SetString(key, Format("%d", value).c_str());
}

void SimpleIniFile::GetText(std::string& out) const {
    for (const IniSection& s : m_sections) {
        out += "\n[" + s.name + "]\n";
        for (const IniEntry& e : s.entries)
            out += e.key + "=" + e.value + "\n";
    }
}

const SimpleIniFile::IniSection* SimpleIniFile::FindSection(const char* name) const {
    if (!name) return nullptr;
    for (const IniSection& s : m_sections)
        if (s.name == name) return &s;
    return nullptr;
}

const std::string* SimpleIniFile::FindValue(const char* section, const char* key) const {
    const IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (const IniEntry& e : s->entries)
        if (e.key == key) return &e.value;
    return nullptr;
}
