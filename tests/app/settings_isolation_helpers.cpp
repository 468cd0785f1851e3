// The application tests never reach the settings, the temporary files or
// the runtime folder of the user who runs them. Before anything else runs,
// HOME, XDG_CONFIG_HOME, the cache and data folders (where the help engine
// keeps its index), TMPDIR and XDG_RUNTIME_DIR (0700, as the desktop makes
// it) point into a folder of the test program's own, where the
// program's settings file is planted with known bytes: a test that starts
// the program before it has isolated its settings (QSettings::setPath,
// tests/app/studio_fixture.h) writes that file instead, and the test program
// then fails at its end. It fails too when the settings file the program
// opens lies outside that folder. The user's own file is not compared: a copy
// of the program the user runs meanwhile may change it.

#include <QSettings>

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

bool Inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

class SettingsIsolation : public ::testing::Environment {
public:
    SettingsIsolation() {
        std::string pattern = (fs::temp_directory_path() / "qel_app_tests_home_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        m_home = pattern;
        const fs::path runtime = m_home / "runtime";
        const fs::path temporary = m_home / "tmp";
        std::error_code ec;
        fs::create_directories(runtime, ec);
        fs::create_directories(temporary, ec);
        fs::permissions(runtime, fs::perms::owner_all, ec);
        // The temporary folder is open as the system's is, so that a test may
        // run a check as another user on a folder of its own in it.
        fs::permissions(m_home, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
        fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit, ec);
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_home / ".cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home / ".local/share").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        m_planted = SettingsFileIn(m_home / ".config");
        fs::create_directories(m_planted.parent_path());
        std::ofstream(m_planted) << "[Planted]\nuntouched=true\n";
        m_plantedBefore = StateOf(m_planted);
    }

    void TearDown() override {
        EXPECT_FALSE(m_home.empty()) << "no folder of the test program's own could be made";
        EXPECT_TRUE(StateOf(m_planted) == m_plantedBefore)
            << "a test wrote the program's settings before it isolated them";
        // The file the program opens, as it names its settings.
        const fs::path opened =
            QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quillon", "CVN QEL Design Studio")
                .fileName()
                .toStdString();
        EXPECT_TRUE(Inside(opened, m_home))
            << "the program keeps its settings at " << opened << ", outside the test's own folder " << m_home;
        std::error_code ec;
        if (!m_home.empty()) fs::remove_all(m_home, ec);
    }

private:
    fs::path m_home;
    fs::path m_planted;
    FileState m_plantedBefore;
};

// Made while the program loads, before any test or the application object.
const auto* const kSettingsIsolation = ::testing::AddGlobalTestEnvironment(new SettingsIsolation);

} // namespace
