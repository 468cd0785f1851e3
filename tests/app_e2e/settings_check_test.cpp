// Shows that the program's end check holds. Left out of a normal run, this
// test stands for a test that forgets to isolate the program's settings: it
// changes the settings file of the user who runs the program (ctest makes one
// up and names the file in QEL_E2E_USER_SETTINGS), and the program must then
// fail at its end (tests/app_e2e/CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(SettingsCheck, DISABLED_ChangesTheUsersSettingsFile) {
    const char* file = std::getenv("QEL_E2E_USER_SETTINGS");
    ASSERT_NE(file, nullptr) << "QEL_E2E_USER_SETTINGS names no file";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::app) << "[Changed]\nby=SettingsCheck\n";
}
