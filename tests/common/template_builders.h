#pragma once
// Builders of object templates for tests: definitions, options, selections and
// switch blocks, made on the heap as the template manager holds them (the
// template or definition they are appended to deletes them).
//
//   auto* pll = ObjectTemplate("PLL_VCO", 0, {Definition(ELT_DOUBLE, "Fref"), FormatRow(1)});

#include "core/parameters/templates.h"

#include <cstdint>
#include <initializer_list>

// A definition whose variable and library names are both name.
inline ELTemplate* Definition(std::int32_t type, const char* name, std::int32_t flags = 0) {
    auto* d = new ELTemplate;
    d->SetType(type);
    d->SetVariableName(name);
    d->SetLibraryName(name);
    d->SetFlags(flags);
    return d;
}

// A format row that changes the edit list's level by levelChange.
inline ELTemplate* FormatRow(int levelChange) {
    auto* d = new ELTemplate;
    d->SetType(ELT_FORMAT);
    d->SetLevelChange(levelChange);
    return d;
}

inline ELOption* Option(const char* text, int bits) {
    auto* o = new ELOption;
    o->text = text;
    o->bits = bits;
    return o;
}

// A selector entry; required and excluded are ';'-separated variable names.
inline ELSelection* Selection(const char* text, int value, int priority = 0, const char* required = "",
                              const char* excluded = "") {
    auto* s = new ELSelection;
    s->text = text;
    s->value = value;
    s->priority = priority;
    s->requiredNames = required;
    s->excludedNames = excluded;
    return s;
}

// An object template (or a switch block, whose key is its switch value; -1 the
// default block) holding the definitions in order.
inline ELObjTemplate* ObjectTemplate(const char* name, int key,
                                     std::initializer_list<ELTemplate*> definitions) {
    auto* t = new ELObjTemplate(name, key);
    for (ELTemplate* d : definitions)
        t->AppendDefinition(d);
    return t;
}
