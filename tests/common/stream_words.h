#pragma once
// Test support: what a run said on one of its streams.

#include <gtest/gtest.h>

#include <string>

// The stream holds the text; an empty text: the run said nothing there.
inline void ExpectSaid(const std::string& stream, const char* text) {
    if (*text) {
        EXPECT_NE(stream.find(text), std::string::npos) << stream;
    } else {
        EXPECT_EQ(stream, "");
    }
}
