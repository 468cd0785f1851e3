// cmake --install writes a tree the desktop accepts: a valid menu entry that
// opens a file with the installed program, and a file type that names .qel
// files by their extension and by their signature.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

int RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Installs this build tree into the prefix; empty on success, else the log.
QString Install(const QTemporaryDir& prefix) {
    QString log;
    if (RunTool(QStringLiteral(QEL_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(QEL_BINARY_DIR), QStringLiteral("--prefix"),
                 prefix.path()},
                &log) == 0)
        return {};
    return log.isEmpty() ? QStringLiteral("cmake --install failed") : log;
}

TEST(DesktopInstall, InstalledTreeRegistersTheProgramAndTheDesignFileType) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QString log = Install(prefix);
    ASSERT_TRUE(log.isEmpty()) << log.toStdString();
    for (const char* file : {"res/templates.dat", "res/wel.dat", "res/help/index.html", "res/tasks.rtf"})
        EXPECT_TRUE(QFile::exists(prefix.filePath(QString::fromLatin1(file)))) << file;

    const QString entry = prefix.filePath(QStringLiteral("share/applications/qelstudio.desktop"));
    EXPECT_EQ(RunTool(QStringLiteral("desktop-file-validate"), {entry}, &log), 0) << log.toStdString();
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(desktop.readAll())
                    .contains(QStringLiteral("Exec=") + prefix.filePath(QStringLiteral("bin/qelstudio")) +
                              QStringLiteral(" %f")));
    EXPECT_TRUE(
        QFile::exists(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/qelstudio.svg"))));

    const QString mime = prefix.filePath(QStringLiteral("share/mime"));
    ASSERT_EQ(RunTool(QStringLiteral("update-mime-database"), {mime}, &log), 0) << log.toStdString();
    // Only the installed tree's types: the user's and the system's stay out.
    qputenv("XDG_DATA_HOME", prefix.filePath(QStringLiteral("none")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", prefix.filePath(QStringLiteral("share")).toLocal8Bit());
    QMimeDatabase types;
    EXPECT_EQ(types.mimeTypeForFile(QStringLiteral("receiver.qel"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("application/x-qelstudio-design"));
    // A design saved without its extension is known by its signature.
    const QString unnamed = prefix.filePath(QStringLiteral("design"));
    QFile file(unnamed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x15"
                          "CVN QEL Design Studio") +
               QByteArray(16, '\0'));
    file.close();
    EXPECT_EQ(types.mimeTypeForFile(unnamed, QMimeDatabase::MatchContent).name(),
              QStringLiteral("application/x-qelstudio-design"));
}

// The installed program finds its installation from its own place, without
// QELSTUDIO_HOME. A first start with a fresh configuration passes the
// installation check, loads templates, chips and models, and comes to the
// start-up screens, which mark themselves shown in the settings. A program
// that missed its installation would stop at the installation message and
// store nothing.
TEST(DesktopInstall, InstalledProgramStartsWithoutItsHomeVariable) {
    QTemporaryDir prefix;
    QTemporaryDir config;
    ASSERT_TRUE(prefix.isValid() && config.isValid());
    const QString log = Install(prefix);
    ASSERT_TRUE(log.isEmpty()) << log.toStdString();
    const QString program = prefix.filePath(QStringLiteral("bin/qelstudio"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QELSTUDIO_HOME"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Started from elsewhere, so that the working folder tells it nothing.
    QProcess studio;
    studio.setProcessEnvironment(environment);
    studio.setWorkingDirectory(config.path());
    studio.setProcessChannelMode(QProcess::MergedChannels);
    studio.start(program, {QStringLiteral("--no-splash")});
    ASSERT_TRUE(studio.waitForStarted(10000)) << studio.errorString().toStdString();

    const QString stored = config.filePath(QStringLiteral("Quillon/CVN QEL Design Studio.conf"));
    bool shown = false;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && studio.state() == QProcess::Running;) {
        if (QFile::exists(stored)) {
            QSettings settings(stored, QSettings::IniFormat);
            if (settings.value(QStringLiteral("1.00 Settings/wm")).toInt() == 1) {
                shown = true;
                break;
            }
        }
        QThread::msleep(100);
    }
    const bool running = studio.state() == QProcess::Running;
    studio.kill();
    studio.waitForFinished(10000);
    EXPECT_TRUE(shown) << "running: " << running << "\n"
                       << QString::fromLocal8Bit(studio.readAll()).toStdString();
}

} // namespace
