#pragma once
// The failure of the model language and of the model-library tokenizer.

#include <cstdint>
#include <string>
#include <utility>

struct BadSyntax {
    BadSyntax(long position, std::string message, std::string detail = std::string())
        : position(position), message(std::move(message)), detail(std::move(detail)) {}

    long position;       // offset in the text of the token where the error was found
    std::string message; // the text shown
    std::string detail;  // the name or text concerned; empty when none
    std::int32_t reserved = 0;
};
