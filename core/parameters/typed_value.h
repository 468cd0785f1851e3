#pragma once
// A value typed into a parameter as its row in the parameter list takes it,
// without a window: the parameter parses it (a number in the row's unit with
// its prefixes, one of its choices, an entry of its list), checks it and
// applies it as the user's, and what the row would have shown as a tip or a
// box is the refusal.

#include <string>

class NQStringSource;

// True when the parameter took the text; else false with the refusal in
// the parameter's own words.
bool TypeValue(NQStringSource& parameter, const std::string& text, std::string& refusal);
