#pragma once
// The application's small dialogs: the programming tool's folder and name,
// the design preferences, the progress meter of long calculations, the
// start-up choice and About.

#include "platform/view_interfaces.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QSpinBox;
class QFileDialog;
class QIcon;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

// "Configure Programming Software Link" (dialog 243).
class DialogConfigureProgramming : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 243;
    explicit DialogConfigureProgramming(QWidget* parent = nullptr);
    void SetValues(const QString& folder, const QString& programmer, const std::string& chip);
    // Lists the matching tools of the folder in the edit field.
    void OnUpdate();
    void OnBrowse();
    QString Folder() const;
    QString Programmer() const;
    QLineEdit* FolderEdit() const { return m_edit; }
    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    // Replaces the folder browser (tests): answers the chosen folder, empty on cancel.
    void SetFolderChooser(std::function<QString(const QString&)> chooser) { m_choose = std::move(chooser); }

private:
    QLineEdit* m_edit;
    QListWidget* m_list;
    QPushButton* m_ok;
    QString m_programmer;
    std::string m_chip;
    std::function<QString(const QString&)> m_choose;
};

// The folder browser of "Browse...", titled "Choose directory where
// Programming Software is installed": folders only, starting at the given
// one, and no button for making a new folder.
std::unique_ptr<QFileDialog> CreateProgrammerFolderDialog(QWidget* parent, const QString& start);

// The framework's file-open dialog template; F1 in File > Open opens its topic.
inline constexpr int kFileOpenDialogId = 28676;

// File > Open's chooser of one existing design file, with the given filter:
// Qt's own dialog, whose F1 reaches the program's help (a desktop's dialog
// would keep the key).
std::unique_ptr<QFileDialog> CreateOpenDesignDialog(QWidget* parent, const QString& filter);

// File > Save As's chooser of a design file name, starting at the suggested
// one: Qt's own dialog, whose F1 opens the topic of Save As.
std::unique_ptr<QFileDialog> CreateSaveDesignDialog(QWidget* parent, const QString& suggestion,
                                                    const QString& filter);

// "Set Preferences" (dialog 239) over the design's options word.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 239;
    explicit OptionsDialog(QWidget* parent = nullptr);
    void SetOptions(int word);
    // The word with each box's bit taken from the box, all other bits kept.
    int Options() const;
    QCheckBox* Box(int controlId) const;
    // The workers of a study run in the window (the program's setting); 0
    // for one per core.
    static constexpr int kMostStudyWorkers = 256;
    void SetStudyWorkers(int workers);
    int StudyWorkers() const;
    QSpinBox* Workers() const { return m_workers; }

private:
    int m_word = 0;
    QSpinBox* m_workers = nullptr;
    std::vector<std::pair<QCheckBox*, int>> m_boxes; // box, bit
};

// "Progress meter" (dialog 165): application-modal while shown, so that the
// events it pumps cannot close or replace the design being calculated.
class ProgressDialog : public QDialog, public IProgressDialog {
    Q_OBJECT
public:
    // Dialog 165: F1 opens its topic, 0x20000 + 165.
    static constexpr int kDialogId = 165;
    explicit ProgressDialog(QWidget* parent = nullptr);
    void Open(const std::string& text, const std::string& detail) override;
    void SetPercent(int percent) override;
    int PumpMessages() override;
    void Close() override;
    int CancelFlag() const { return m_cancel; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancelButton; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_message;
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    int m_cancel = 0;
};

// "Start CVN QEL Design Studio" (dialog 235).
class StartingDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 235;
    enum Choice { NewDesign = 0, OpenDesign = 1, LastDesign = 2 };
    StartingDialog(const QString& lastFile, QWidget* parent = nullptr);
    int Choice() const;
    QButtonGroup* Group() const { return m_group; }
    QLabel* FileText() const { return m_file; }

private:
    QButtonGroup* m_group;
    QLabel* m_file;
};

// The program's icon (the one the desktop shows for it), drawn at the usual
// sizes once per application.
QIcon ProgramIcon();

// "About CVN QEL Design Studio" (dialog 100), with the program's icon.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
    QLabel* IconLabel() const { return m_icon; }

private:
    QLabel* m_icon;
};
