// Shows that the program's end check holds. Left out of a normal run, this
// test stands for a test that lets the program keep its settings outside the
// test program's own folder: it points the program's settings at a folder
// that ctest names in QEL_E2E_FOREIGN_CONFIG, and the program must then fail
// at its end (tests/app_e2e/CMakeLists.txt).

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SettingsCheck, DISABLED_KeepsTheProgramsSettingsOutsideItsOwnFolder) {
    const char* folder = std::getenv("QEL_E2E_FOREIGN_CONFIG");
    ASSERT_NE(folder, nullptr) << "QEL_E2E_FOREIGN_CONFIG names no folder";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(folder));
}
