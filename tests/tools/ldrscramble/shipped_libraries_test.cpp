/*
 * Opens every .ldr library in the resource folder through a subclass that collects error reports
 * instead of showing them. Each library must open, report nothing, index at least one model and
 * give back every model's text. With no such file the test is skipped rather than passed.
 */
#include "core/parameters/template_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class ReportingLibrary : public ELTemplateLibrary {
public:
    ReportingLibrary() : ELTemplateLibrary("") {}
    void ReportError(const char* path, const char* text) override {
        reports.push_back(std::string(path) + ": " + text);
    }
    std::vector<std::string> reports;
};

// Every .ldr file the build staged opens, indexes and gives back each model's text.
TEST(ShippedLibraries, EveryStagedLibraryIndexes) {
    const std::filesystem::path folder = ResourceFolder();
    int libraries = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".ldr") continue;
        ++libraries;
        const std::string name = entry.path().filename().string();
        ReportingLibrary library;
        library.SetFile(name.c_str());
        EXPECT_EQ(library.IsOpened(), 1) << name;
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when a report is present.
        EXPECT_TRUE(library.reports.empty()) << library.reports.front();
        EXPECT_GT(library.GetModelCount(), 0) << name;
        for (int i = 0; i < library.GetModelCount(); ++i) {
            std::string text;
            EXPECT_TRUE(library.GetModelText(i, text)) << name << " " << i;
        }
    }
    if (libraries == 0) GTEST_SKIP() << "no model-text libraries staged in " << folder;
}

} // namespace
