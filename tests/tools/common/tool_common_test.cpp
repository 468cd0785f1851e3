/*
 * Checks the shared tool helpers. RunTool passes a tool body's exit code through, and turns any
 * escaping exception, standard or not, into exit code 1 and a stderr line that starts with the
 * tool name. SourceFormatProblem returns empty text only for a format key of exactly 1.
 */
#include "tools/common/source_rules.h"
#include "tools/common/tool_main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct NotAStandardError {};

TEST(RunTool, AnEscapingErrorIsReportedAndFailsTheRun) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunTool("sometool", []() -> int { throw std::runtime_error("disk full"); }), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sometool: disk full\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(RunTool("sometool", []() -> int { throw NotAStandardError(); }), 1);
    const std::string text = testing::internal::GetCapturedStderr();
    // rfind from position 0 can only match at the start, so this is a prefix test; the wording for
    // a non-standard exception is left open.
    EXPECT_EQ(text.rfind("sometool: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("sometool: \n").size()) << "no message";
}

TEST(RunTool, TheToolsOwnExitCodePassesThrough) {
    EXPECT_EQ(RunTool("sometool", [] { return 0; }), 0);
    EXPECT_EQ(RunTool("sometool", [] { return 2; }), 2);
}

TEST(SourceRules, OnlyFormatOneIsRead) {
    EXPECT_EQ(SourceFormatProblem(YAML::Load("format: 1\nx: 2\n")), "");
    const struct {
        const char* text;
        const char* problem;
    } refused[] = {
        {"x: 2\n", "no 'format' key"},
        {"", "no 'format' key"},
        {"format: 2\n", "format '2' is not known"},
        {"format: 1.0\n", "format '1.0' is not known"},
        {"format: [1]\n", "is not known"},
    };
    for (const auto& c : refused) {
        const std::string problem = SourceFormatProblem(YAML::Load(c.text));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " -> " << problem;
    }
}

} // namespace
