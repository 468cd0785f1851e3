#include "app/studio_app.h"

#include "app/design_document.h"
#include "platform/file_io.h"
#include "views/schematic/schematic_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <filesystem>

namespace {

QELStudioApp* g_app = nullptr;

constexpr const char* kSettingsSection = "1.00 Settings";
constexpr const char* kFileSection = "1.00 FileInfo";
constexpr const char* kRecentSection = "Recent File List";

// QSettings writes its file from an event it posts to itself at the first
// change. That write is passed on at low priority instead, behind the
// window updates already waiting: a design opened from the command line or
// the recent files paints before its name is written to them. A write
// still waiting when the program ends is made as the settings go.
class LowPrioritySettingsWrite : public QObject {
public:
    explicit LowPrioritySettingsWrite(QSettings& settings) : m_settings(settings) {
        settings.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        return true;
    }
    void customEvent(QEvent*) override { m_settings.sync(); }

private:
    QSettings& m_settings;
};

} // namespace

std::string DefaultProgrammerFolder() {
    return "/opt/Corvane BV/LXQ3xxx Evaluation Software/";
}

QELStudioApp::QELStudioApp()
    : m_settings("Quillon", "CVN QEL Design Studio"),
      m_settingsWriter(std::make_unique<LowPrioritySettingsWrite>(m_settings)) {
    g_app = this;
}

QELStudioApp::~QELStudioApp() {
    m_libraryScope.reset();
    if (g_app == this) g_app = nullptr;
}

QELStudioApp* QELStudioApp::Instance() {
    return g_app;
}

bool QELStudioApp::CheckInstallation() {
    m_installFolder = ::InstallFolder();
    std::error_code ec;
    return std::filesystem::is_regular_file(m_installFolder + "res/templates.dat", ec);
}

void QELStudioApp::LoadInstallation(IMessageBox* messages) {
    m_lastFile = GetFileInfoString("LastFile");
    m_programmerFolder = GetFileInfoString("ProgrammerFileDir").toStdString();
    if (m_programmerFolder.empty()) m_programmerFolder = DefaultProgrammerFolder();
    // Each file is read once, and a damaged one is named once: a design made
    // from it would lack rows or drawings with no hint why.
    m_templates.Load(messages);
    m_templateScope = std::make_unique<ScopedTemplateManager>(&m_templates);
    const std::string res = GetFolder(kFolderResources);
    m_symbols = std::make_unique<NQSchematicLib>(res + NQSchematicLib::kSymbolLibraryFile, messages);
    m_chipSymbols = std::make_unique<NQSchematicLib>(res + NQSchematicLib::kChipLibraryFile, messages);
    m_libraries = std::make_unique<SchematicLibraries>();
    m_libraries->symbols = m_symbols.get();
    m_libraries->chips = m_chipSymbols.get();
    m_libraryScope = std::make_unique<ScopedSchematicLibraries>(m_libraries.get());
}

void QELStudioApp::SaveFileInfo() {
    if (!m_lastFile.isEmpty()) WriteFileInfoString("LastFile", m_lastFile);
    WriteFileInfoString("ProgrammerFileDir", QString::fromStdString(m_programmerFolder));
    m_settings.sync();
}

std::string QELStudioApp::GetFolder(int kind) const {
    switch (kind) {
    case kFolderChipLibrary:
        return m_installFolder + "lib/Chip/";
    case kFolderVCOLibrary:
        return m_installFolder + "lib/VCO/";
    case kFolderResources:
        return m_installFolder + "res/";
    case kFolderProgrammer:
        return m_programmerFolder;
    default:
        return {};
    }
}

void QELStudioApp::SetProgrammerFolder(const std::string& path) {
    // An emptied folder stays empty, so that no tool is looked for (the
    // file-system root is never searched).
    m_programmerFolder = NormaliseProgrammerFolder(path);
}

int QELStudioApp::GetSettingInt(const QString& key) const {
    return m_settings.value(QString(kSettingsSection) + "/" + key, 0).toInt();
}

void QELStudioApp::WriteSettingInt(const QString& key, int value) {
    m_settings.setValue(QString(kSettingsSection) + "/" + key, value);
}

QString QELStudioApp::GetFileInfoString(const QString& key) const {
    return m_settings.value(QString(kFileSection) + "/" + key, QString()).toString();
}

void QELStudioApp::WriteFileInfoString(const QString& key, const QString& value) {
    m_settings.setValue(QString(kFileSection) + "/" + key, value);
}

QStringList QELStudioApp::RecentFiles() const {
    if (!m_recentRead) LoadRecentFiles();
    return m_recentFiles;
}

const QStringList& QELStudioApp::ReadRecentFiles() {
    LoadRecentFiles();
    return m_recentFiles;
}

void QELStudioApp::LoadRecentFiles() const {
    m_recentFiles.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        ++m_recentLookups;
        const QString f = m_settings.value(QString(kRecentSection) + "/File" + QString::number(i)).toString();
        // A relative entry (earlier versions kept a path as it was typed)
        // names no file for sure: it is left out.
        if (!f.isEmpty() && QFileInfo(f).isAbsolute()) m_recentFiles << f;
    }
    m_recentRead = true;
}

namespace {

QString AbsolutePath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The file a path names, links resolved where the file is there.
QString FileOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? AbsolutePath(path) : canonical;
}

} // namespace

void QELStudioApp::AddRecentFile(const QString& path) {
    const QString absolute = AbsolutePath(path);
    const QString file = FileOf(absolute);
    QStringList files = ReadRecentFiles();
    files.removeIf([&file](const QString& entry) { return FileOf(entry) == file; });
    files.prepend(absolute);
    WriteRecentFiles(files);
}

void QELStudioApp::RemoveRecentFile(const QString& path) {
    QStringList files = ReadRecentFiles();
    files.removeAll(path);
    WriteRecentFiles(files);
}

void QELStudioApp::WriteRecentFiles(QStringList files) {
    while (files.size() > kRecentFileCount)
        files.removeLast();
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString key = QString(kRecentSection) + "/File" + QString::number(i + 1);
        if (i < files.size())
            m_settings.setValue(key, files[i]);
        else
            m_settings.remove(key);
    }
    m_recentFiles = files;
    m_recentRead = true;
}

std::string GetAppFolder(int kind) {
    return g_app ? g_app->GetFolder(kind) : std::string();
}

std::string ShortenPath(const std::string& path) {
    const long n = static_cast<long>(path.size());
    if (n <= 60) return path;
    auto findFrom = [&](long from) -> long {
        const std::size_t p = path.find('/', static_cast<std::size_t>(std::max(0L, from)));
        return p == std::string::npos ? -1 : static_cast<long>(p);
    };
    auto lastBefore = [&](long before) -> long {
        if (before <= 0) return -1;
        const std::size_t p = path.rfind('/', static_cast<std::size_t>(before - 1));
        return p == std::string::npos ? -1 : static_cast<long>(p);
    };
    // Head: up to the second separator; tail: from the last one, moved back
    // over at most two more folders while the whole stays within 54 characters.
    long h = findFrom(findFrom(0) + 1);
    long t = lastBefore(n);
    h = std::min(h, t - n + 54);
    const long budget = 54 - h;
    if (n - t < budget) {
        long f = lastBefore(t);
        if (f > h && n - f < budget) {
            t = f;
            f = lastBefore(t);
            if (f > h && n - f < budget) t = f;
        }
    }
    std::string out = h > 0 ? path.substr(0, static_cast<std::size_t>(h)) : std::string();
    return out + " ... " + (t >= 0 ? path.substr(static_cast<std::size_t>(t)) : path);
}
