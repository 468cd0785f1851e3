// cmake --install writes a tree the desktop accepts: a valid menu entry that
// opens a file with the installed program, and a file type that names .qel
// files by their extension and by their signature.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

TEST(DesktopInstall, InstalledTreeRegistersTheProgramAndTheDesignFileType) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QString log;
    ASSERT_EQ(RunTool(QStringLiteral(QEL_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QEL_BINARY_DIR),
                       QStringLiteral("--prefix"), prefix.path()},
                      &log),
              0)
        << log.toStdString();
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

} // namespace
