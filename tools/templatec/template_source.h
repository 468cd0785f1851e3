#pragma once
// The readable source of templates.dat (YAML, described in data/README.md)
// and its translation to and from the template records that the program reads.

#include "core/parameters/templates.h"

#include <stdexcept>
#include <string>

class TemplateSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the templates of one source text to the manager, in source order.
// sourceName names the text in messages ("file:line:column: ...").
// Throws TemplateSourceError on any mistake in the source.
void ReadTemplateSource(const std::string& text, const std::string& sourceName, ELObjTemplateManager& out);

// The source text of every template held, such that reading it back and
// storing gives the same bytes.
std::string WriteTemplateSource(const ELObjTemplateManager& templates);
