#pragma once
// The application: the installation folder and the folders below it, the
// per-user settings (QSettings), the object templates, the schematic fonts
// and symbol libraries, the last file and the recent-file list, and the
// commands that create or open a design. One instance per process.

#include "core/parameters/templates.h"
#include "res/command_rows.h"
#include "views/drawing/font_manager.h"
#include "views/schematic/schematic_lib.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class CMainFrame;
class DesignSettings;
class IDesignWizardRunner;
class IHelpViewer;
class IMessageBox;
class NQSchematicLib;

// Folder kinds of GetFolder.
enum AppFolder : int {
    kFolderChipLibrary = 1,
    kFolderVCOLibrary = 2,
    kFolderResources = 3,
    kFolderProgrammer = 16,
};

class QELStudioApp {
public:
    QELStudioApp();
    ~QELStudioApp();
    QELStudioApp(const QELStudioApp&) = delete;
    QELStudioApp& operator=(const QELStudioApp&) = delete;

    static QELStudioApp* Instance();

    // The installation is usable when res/templates.dat is there; false
    // (nothing loaded) otherwise.
    bool CheckInstallation();
    // Settings, templates and libraries, after CheckInstallation. A library
    // or template file that is missing or damaged is said once in messages.
    void LoadInstallation(IMessageBox* messages);
    // Writes the file section at exit.
    void SaveFileInfo();

    const std::string& InstallFolder() const { return m_installFolder; }
    // A folder of the installation with a trailing '/'; empty for an unknown kind.
    std::string GetFolder(int kind) const;
    // Trailing separators become one '/'; an empty path stays empty.
    void SetProgrammerFolder(const std::string& path);

    // The per-user profile.
    int GetSettingInt(const QString& key) const;
    void WriteSettingInt(const QString& key, int value);
    QString GetFileInfoString(const QString& key) const;
    void WriteFileInfoString(const QString& key, const QString& value);
    QSettings& Settings() { return m_settings; }

    const QString& LastFile() const { return m_lastFile; }
    void SetLastFile(const QString& path) { m_lastFile = path; }
    // The four most recently used designs, by absolute path, newest first,
    // as last read from the settings (a key press asks for them: no lookup).
    QStringList RecentFiles() const;
    // Reads the list from the settings again, with what another running
    // copy added meanwhile; the File menu does so as it opens.
    const QStringList& ReadRecentFiles();
    // Settings lookups made for the recent-file list since start.
    long RecentFileLookups() const { return m_recentLookups; }
    // The path goes to the top, made absolute; an entry naming the same file
    // (links resolved) leaves the list.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    NQSchematicLib* SymbolLibrary() const { return m_symbols.get(); }
    NQSchematicLib* ChipSymbolLibrary() const { return m_chipSymbols.get(); }
    ELObjTemplateManager& Templates() { return m_templates; }

private:
    void WriteRecentFiles(QStringList files);

    std::string m_installFolder;
    QString m_lastFile;
    std::string m_programmerFolder;
    QSettings m_settings;
    // Hands the settings file's writes on at low priority (studio_app.cpp).
    std::unique_ptr<QObject> m_settingsWriter;
    // The recent files as last read; read when first asked for.
    void LoadRecentFiles() const;
    mutable QStringList m_recentFiles;
    mutable bool m_recentRead = false;
    mutable long m_recentLookups = 0;
    ELObjTemplateManager m_templates;
    std::unique_ptr<ScopedTemplateManager> m_templateScope;
    NQFontManager m_fonts;
    std::unique_ptr<NQSchematicLib> m_symbols;
    std::unique_ptr<NQSchematicLib> m_chipSymbols;
    std::unique_ptr<SchematicLibraries> m_libraries;
    std::unique_ptr<ScopedSchematicLibraries> m_libraryScope;
};

// Global helpers other parts of the program call.
std::string GetAppFolder(int kind);
// The start-up dialog's short form of a long path: head, " ... ", tail.
std::string ShortenPath(const std::string& path);
// Where the programming tool is looked for when the user named no folder.
std::string DefaultProgrammerFolder();
