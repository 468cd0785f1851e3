#pragma once
// printf-style text and number parsing, always in the "C" locale: every "%f"
// in a file and every number a user types must mean the same on a machine set
// to a comma-decimal locale.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, std::va_list args);

// strtod in the "C" locale. end (when not null) receives the first byte not used.
double StrToDoubleC(const char* text, char** end);

// The length of the well-formed UTF-8 sequence that begins at s (n bytes
// available), 1 to 4, with its code point; 0 when the bytes form none (a
// stray or cut sequence, an overlong form, a surrogate).
int DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp);

// The text as a message may show it: a byte that belongs to no well-formed
// UTF-8 character, and every byte of a control character, is written as its
// code ("\xC4"); everything else is kept.
std::string PrintableText(std::string_view text);

// A piece of what a user gave (a typed value, a name, a line of a file) as
// a message quotes it: as PrintableText, with the characters that reorder
// the text around them (the bidirectional marks, embeddings, overrides and
// isolates) written as their code points ("\u202E"), and cut after `most`
// characters with "..." (a message never repeats a megabyte it was given).
std::string EchoedText(std::string_view text, std::size_t most = 80);
