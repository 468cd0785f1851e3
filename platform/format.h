#pragma once
// printf-style text and number parsing, always in the "C" locale: every "%f"
// in a file and every number a user types must mean the same on a machine set
// to a comma-decimal locale.

#include <cstdarg>
#include <string>

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, std::va_list args);

// strtod in the "C" locale. end (when not null) receives the first byte not used.
double StrToDoubleC(const char* text, char** end);
