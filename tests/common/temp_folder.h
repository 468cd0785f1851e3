#pragma once
// Test support: a folder of a test's own, removed with what it holds.

#include <filesystem>
#include <set>
#include <stdlib.h>
#include <string>

struct TempFolder {
    // In memory where the system has it (for a test of a write's order of
    // steps, not of the disk, whose flushes would make it slow).
    explicit TempFolder(bool inMemory = false) {
        std::error_code ec;
        const std::filesystem::path base = inMemory && std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qel_test_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::filesystem::path path;
};
