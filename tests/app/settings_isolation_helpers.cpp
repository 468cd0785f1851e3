// The application tests never reach the settings of the user who runs them.
// Before anything else runs, HOME and XDG_CONFIG_HOME (and the cache and data
// folders, where the help engine keeps its index) point at a folder of
// the test program's own, where the program's settings file is planted with
// known bytes: a test that starts the program before it has isolated its
// settings (QSettings::setPath, tests/app/studio_fixture.h) writes that file
// instead of the user's, and the program then fails at its end. The user's
// own settings file is checked to be as it was, too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Where Qt keeps the program's settings under a configuration folder.
fs::path SettingsFileIn(const fs::path& configFolder) {
    return configFolder / "Quillon" / "CVN QEL Design Studio.conf";
}

struct FileState {
    bool exists = false;
    std::string bytes;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const fs::path& file) {
    FileState state;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return state;
    state.exists = true;
    state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::ifstream in(file, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return state;
}

class SettingsIsolation : public ::testing::Environment {
public:
    SettingsIsolation() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (config && *config)
            m_userFile = SettingsFileIn(config);
        else if (home && *home)
            m_userFile = SettingsFileIn(fs::path(home) / ".config");
        if (!m_userFile.empty()) m_userBefore = StateOf(m_userFile);

        std::string pattern = (fs::temp_directory_path() / "qel_app_tests_home_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        m_home = pattern;
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        // The help engine's collection and search index go to the cache.
        ::setenv("XDG_CACHE_HOME", (m_home / ".cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home / ".local/share").c_str(), 1);
        m_planted = SettingsFileIn(m_home / ".config");
        fs::create_directories(m_planted.parent_path());
        std::ofstream(m_planted) << "[Planted]\nuntouched=true\n";
        m_plantedBefore = StateOf(m_planted);
    }

    void TearDown() override {
        EXPECT_FALSE(m_home.empty()) << "no folder of the test program's own could be made";
        EXPECT_TRUE(StateOf(m_planted) == m_plantedBefore)
            << "a test wrote the program's settings before it isolated them";
        if (!m_userFile.empty()) {
            EXPECT_TRUE(StateOf(m_userFile) == m_userBefore)
                << "the user's settings " << m_userFile << " changed";
        }
        std::error_code ec;
        if (!m_home.empty()) fs::remove_all(m_home, ec);
    }

private:
    fs::path m_userFile;
    FileState m_userBefore;
    fs::path m_home;
    fs::path m_planted;
    FileState m_plantedBefore;
};

// Made while the program loads, before any test or the application object.
const auto* const kSettingsIsolation = ::testing::AddGlobalTestEnvironment(new SettingsIsolation);

} // namespace
