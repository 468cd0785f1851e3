#pragma once
// The programming hand-off text held in memory: named sections of key=value
// entries in the order they were first set. A section named again becomes
// current again and keeps its entries; a key set again keeps its place and
// takes the new value. Numbers are written in the "C" locale ("%f", "%d").

#include <string>
#include <utility>
#include <vector>

class SimpleIniFile {
public:
    struct IniEntry {
        std::string key;
        std::string value;
    };
    struct IniSection {
        std::string name;
        std::vector<IniEntry> entries;
    };

    SimpleIniFile() = default;
    virtual ~SimpleIniFile() = default;
    SimpleIniFile(const SimpleIniFile&) = delete;
    SimpleIniFile& operator=(const SimpleIniFile&) = delete;

    // Makes the named section current, appending it when missing. Always true.
    bool SetSection(const char* name);
    // False without a current section or key; a null value is the empty text.
    bool SetString(const char* key, const char* value);
    bool SetDouble(const char* key, double value);
    bool SetInt(const char* key, int value);
    // A writer ends its section: the next key needs a section named first.
    void ClearSection() { m_current = -1; }
    bool HasCurrentSection() const { return m_current >= 0; }

    // Appends "\n[name]\n" and then "key=value\n" per entry, for each section in order.
    void GetText(std::string& out) const;

    // The section of that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The value of a key in a section, or null.
    const std::string* FindValue(const char* section, const char* key) const;
    const std::vector<IniSection>& Sections() const { return m_sections; }

private:
    std::vector<IniSection> m_sections;
    int m_current = -1; // index of the current section; -1 for none
};
