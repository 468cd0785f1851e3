/*
 * Builds the program's dialog boxes: the link to the programming software, the preferences, the
 * progress meter, the start-up choice and the About box, plus ready-made file dialogs and the
 * shared program icon. Each dialog makes its widgets in its constructor, where Qt's parent and
 * layout ownership holds them. Callers fill a dialog through its Set methods, run it and read the
 * choices back. The progress meter instead stays open while a calculation calls Open, then
 * SetPercent and PumpMessages in turn, reading the cancel flag, and Close at the end.
 */
#include "app/dialogs.h"

#include "app/command_line.h"
#include "app/design_document.h"
#include "app/studio_app.h"
#include "core/ui/pane_help.h"
#include "design/study_run.h"
#include "res/command_ids.h"
#include "res/command_rows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

// A small dialog box keeps the size of its contents, as dialog boxes do (a
// desktop draws no resize handle under the buttons of a window that cannot
// be resized), and is at least as wide as the title the desktop shows over
// it, the program's name added, which it would otherwise cut in the middle
// ("Progr... Studio").
void KeepDialogBoxSize(QDialog* dialog, QBoxLayout* layout) {
    // The fixed-size constraint pins the dialog to its layout's size hint, so the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QString shown = dialog->windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    // When the display name is empty or already in the title, the title is measured as it stands;
    // otherwise as "Set Preferences — name", for example.
    if (!program.isEmpty() && !shown.contains(program)) shown += QStringLiteral(" \u2014 ") + program;
    QFont bold = dialog->font();
    bold.setBold(true);
    // The title is measured in the dialog's own font made bold. In a vertical box the strut sets
    // the least width: a title 300 px wide in a 16 px line gives 300 + 96 = 396 px.
    const QFontMetrics title(bold);
    // The desktop's icon and buttons beside the title take about six lines' height.
    layout->addStrut(title.horizontalAdvance(shown) + 6 * title.height());
}

} // namespace

// ---- Configure programming ----

DialogConfigureProgramming::DialogConfigureProgramming(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Configure Programming Software Link"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Programming software location, typically:\n"
                                                "/opt/Corvane BV/LXQ3xxx Evaluation Software")));
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit;
    m_edit->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    row->addWidget(m_edit);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(new QLabel(QStringLiteral("Select Programmer for your configuration:")));
    auto* update = new QPushButton(QStringLiteral("Update"));
    listRow->addWidget(update);
    layout->addLayout(listRow);
    m_list = new QListWidget;
    // Sorting puts the programmers in alphabetical order whatever order ListProgrammers returns,
    // so row 0 in OnUpdate is the first name alphabetically.
    m_list->setSortingEnabled(true);
    m_list->setMaximumHeight(80);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(update, &QPushButton::clicked, this, &DialogConfigureProgramming::OnUpdate);
    connect(browse, &QPushButton::clicked, this, &DialogConfigureProgramming::OnBrowse);
    // Clearing the list in OnUpdate emits an empty text; ignoring it keeps the remembered
    // programmer, so OnUpdate can select it again among the new rows.
    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        if (!t.isEmpty()) m_programmer = t;
    });
}

// The chip is stored before OnUpdate because the list it builds depends on it; the programmer is
// stored first so the matching row is selected.
void DialogConfigureProgramming::SetValues(const QString& folder, const QString& programmer,
                                           const std::string& chip) {
    m_edit->setText(folder);
    m_programmer = programmer;
    m_chip = chip;
    OnUpdate();
}

// Rebuilds the list from the folder now in the edit field, then picks one row. It runs when the
// values are set, on Update and after Browse.
void DialogConfigureProgramming::OnUpdate() {
    m_list->clear();
    const std::string folder = NormaliseProgrammerFolder(m_edit->text().toStdString());
    if (!folder.empty())
        for (const std::string& title : ListProgrammers(folder, m_chip))
            m_list->addItem(QString::fromStdString(title));
    // With no programmer found, OK is disabled, so the dialog cannot be accepted without a choice.
    if (m_list->count() == 0) {
        m_programmer.clear();
        m_ok->setEnabled(false);
        return;
    }
    int row = 0;
    // A single entry is always taken. With two or more, the remembered name is used if it is among
    // them; otherwise the first row is.
    if (m_list->count() >= 2 && !m_programmer.isEmpty()) {
        const auto found = m_list->findItems(m_programmer, Qt::MatchExactly);
        if (!found.isEmpty()) row = m_list->row(found.front());
    }
    m_list->setCurrentRow(row);
    // Assigned directly rather than left to the signal, which does not fire when the current text
    // stays the same.
    m_programmer = m_list->item(row)->text();
    m_ok->setEnabled(true);
}

// The caller owns the returned dialog; its start folder is the one given, and the user may pick a
// folder only.
std::unique_ptr<QFileDialog> CreateProgrammerFolderDialog(QWidget* parent, const QString& start) {
    auto dialog = std::make_unique<QFileDialog>(
        parent, QStringLiteral("Choose directory where Programming Software is installed"), start);
    dialog->setFileMode(QFileDialog::Directory);
    // Qt's own browser, whose new-folder button can be taken away; read-only
    // also takes away renaming and deleting from its context menu.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // The button is found by its Qt internal object name. If no child has that name, nothing is
    // hidden and the dialog still works.
    if (auto* newFolder = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"))) newFolder->hide();
    return dialog;
}

// Only an existing file can be chosen. The help context comes from the open dialog's id.
std::unique_ptr<QFileDialog> CreateOpenDesignDialog(QWidget* parent, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    SetDialogHelpContext(dialog.get(), HelpContextOfDialog(kFileOpenDialogId));
    return dialog;
}

std::unique_ptr<QFileDialog> CreateSaveDesignDialog(QWidget* parent, const QString& suggestion,
                                                    const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), suggestion, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Unlike the open dialog, the help context here is the Save As command's, offset from the
    // command help base.
    SetDialogHelpContext(dialog.get(), kCommandHelpContextBase + ID_FILE_SAVE_AS);
    return dialog;
}

// An installed m_choose function replaces the folder dialog. The browser starts at the current
// directory when the field is empty.
void DialogConfigureProgramming::OnBrowse() {
    const QString start = m_edit->text().isEmpty() ? QDir::currentPath() : m_edit->text();
    QString chosen;
    if (m_choose) {
        chosen = m_choose(start);
    } else {
        const std::unique_ptr<QFileDialog> dialog = CreateProgrammerFolderDialog(this, start);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().front();
    }
    // Cancelling, or choosing nothing, leaves both the folder and the list as they were.
    if (chosen.isEmpty()) return;
    m_edit->setText(chosen);
    OnUpdate();
}

QString DialogConfigureProgramming::Folder() const {
    return m_edit->text();
}

QString DialogConfigureProgramming::Programmer() const {
    // Returns empty when no row is current, as after a rebuild that found no programmer.
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

// ---- Options ----

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Set Preferences"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    auto* layout = new QVBoxLayout(this);
    struct Row {
        int id;
        const char* text;
        bool visible;
        int bit;
    };
    // Each row maps a checkbox, named by its control id, to one bit of the options word. The
    // hidden boxes still carry their bits through SetOptions and Options.
    const Row rows[] = {
        {1201, "Simulate Frequency Pulling in ASK", true, 0x1},
        {1206, "x", false, 0x2},
        {1202, "Test 1", false, 0x1000000},
        {1203, "Test 2", false, 0x2000000},
        {1204, "Test 3", false, 0x4000000},
        {1205, "Test 4", false, 0x8000000},
    };
    for (const Row& r : rows) {
        auto* box = new QCheckBox(QString::fromLatin1(r.text));
        box->setObjectName(QString::number(r.id));
        box->setVisible(r.visible);
        // Hidden boxes get the dialog as parent without joining the layout, so they take no space
        // but are deleted with it and can still be found by Box.
        if (r.visible)
            layout->addWidget(box);
        else
            box->setParent(this);
        box->setHidden(!r.visible);
        m_boxes.emplace_back(box, r.bit);
    }
    // The program's, not the design's: how many samples of a sweep or a
    // tolerance run are computed side by side.
    auto* workersRow = new QHBoxLayout;
    auto* workersLabel = new QLabel(QStringLiteral("&Workers for sweeps and tolerance runs:"));
    m_workers = new QSpinBox;
    m_workers->setObjectName(QStringLiteral("StudyWorkers"));
    // Zero shows the special text and stands for one worker per core; kMostStudyWorkers is the
    // upper bound.
    m_workers->setRange(0, kMostStudyWorkers);
    m_workers->setSpecialValueText(QStringLiteral("One per core (%1)").arg(StudyWorkersOfMachine()));
    workersLabel->setBuddy(m_workers);
    workersRow->addWidget(workersLabel);
    workersRow->addWidget(m_workers);
    layout->addLayout(workersRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    KeepDialogBoxSize(this, layout);
}

void OptionsDialog::SetStudyWorkers(int workers) {
    m_workers->setValue(workers);
}

int OptionsDialog::StudyWorkers() const {
    return m_workers->value();
}

// The whole word is kept so that bits with no box survive until Options returns them.
void OptionsDialog::SetOptions(int word) {
    m_word = word;
    for (auto& [box, bit] : m_boxes)
        box->setChecked((word & bit) != 0);
}

// Starts from the stored word and sets or clears only the boxes' bits. For example, with 0x10 |
// 0x1 stored and the first box unticked, the result is 0x10.
int OptionsDialog::Options() const {
    int word = m_word;
    for (const auto& [box, bit] : m_boxes)
        word = box->isChecked() ? (word | bit) : (word & ~bit);
    return word;
}

// Finds a box by control id through its object name; returns null for an id no row has.
QCheckBox* OptionsDialog::Box(int controlId) const {
    for (const auto& [box, bit] : m_boxes)
        if (box->objectName() == QString::number(controlId)) return box;
    return nullptr;
}

// ---- Progress ----

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Progress meter"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(QStringLiteral("Time simulation in progress "));
    m_message->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_status = new QLabel;
    m_status->setAlignment(Qt::AlignCenter);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(m_message);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressDialog::reject);
    KeepDialogBoxSize(this, layout);
}

void ProgressDialog::Open(const std::string& text, const std::string& detail) {
    // The flag is reset so that a cancel from the previous run does not stop this one.
    m_cancel = 0;
    m_message->setText(QString::fromStdString(text));
    m_status->setText(QString::fromStdString(detail));
    m_bar->setValue(0);
    show();
    raise();
}

void ProgressDialog::SetPercent(int percent) {
    // Values outside 0–100 are clamped to the bar's range.
    m_bar->setValue(std::clamp(percent, 0, 100));
}

int ProgressDialog::PumpMessages() {
    raise();
    // Application-modal: the input delivered here reaches only this dialog,
    // so the user can cancel but cannot close or edit the design meanwhile.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Each call processes events for at most 10 ms, then returns 1 once the user has cancelled,
    // otherwise 0.
    return m_cancel;
}

void ProgressDialog::Close() {
    hide();
}

void ProgressDialog::reject() {
    // Cancel and Esc only raise the flag; the calculation closes the dialog.
    m_cancel = 1;
}

// Closing from the title bar counts as cancel. Ignoring the event keeps the dialog shown until the
// calculation calls Close.
void ProgressDialog::closeEvent(QCloseEvent* event) {
    m_cancel = 1;
    event->ignore();
}

// ---- Start-up choice ----

StartingDialog::StartingDialog(const QString& lastFile, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Start CVN QEL Design Studio"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("How do you want to start CVN QEL Design Studio:")));
    m_group = new QButtonGroup(this);
    const char* texts[] = {"Start a new design", "Open an existing design", "open the last design: "};
    // The button ids 0, 1 and 2 follow the order of the texts, and Choice returns these ids.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    m_group->button(NewDesign)->setChecked(true);
    // Without a last file there is nothing to open again.
    m_group->button(LastDesign)->setEnabled(!lastFile.isEmpty());
    m_file = new QLabel(QString::fromStdString(ShortenPath(lastFile.toStdString())));
    m_file->setAlignment(Qt::AlignRight);
    layout->addWidget(m_file);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    KeepDialogBoxSize(this, layout);
}

int StartingDialog::Choice() const {
    // In an exclusive group with one button checked from the start, this returns one of those ids;
    // QButtonGroup gives -1 only if none is checked.
    return m_group->checkedId();
}

// ---- About ----

namespace {

// Renders the SVG resource at five sizes into a single icon; if the resource is missing or cannot
// be read, the icon is empty.
QIcon RenderProgramIcon() {
    QSvgRenderer picture(QStringLiteral(":/qelstudio/qelstudio.svg"));
    QIcon icon;
    if (!picture.isValid()) return icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        // The transparent fill lets the areas the picture leaves undrawn show the background.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

QIcon ProgramIcon() {
    // Drawn once per application: every main window and the About box share
    // it. Its pixmaps go with the application, before the windowing system.
    static std::optional<QIcon> icon;
    if (!icon) {
        // Registers the icon's resource, which must be done before the SVG path can be read.
        Q_INIT_RESOURCE(program_icon);
        icon = RenderProgramIcon();
        // The post routine runs when the application object is destroyed, releasing the pixmaps
        // while the GUI still exists.
        qAddPostRoutine([] { icon.reset(); });
    }
    return *icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About CVN QEL Design Studio"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    m_icon = new QLabel;
    m_icon->setPixmap(ProgramIcon().pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop);
    head->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QString::fromLatin1(kProgramTitleAndVersion)));
    // __DATE__ pads a day below ten with a blank, leaving two spaces; simplified collapses them to
    // one so "MMM d yyyy" parses. The C locale reads and writes English month names on any system.
    const QDate built =
        QLocale::c().toDate(QStringLiteral(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    texts->addWidget(
        new QLabel(QStringLiteral("Build Date: %1").arg(QLocale::c().toString(built, "MMM d yyyy"))));
    texts->addWidget(
        new QLabel(QStringLiteral("Design tool for short-range radio links on the LXQ3xxx chips.")));
    head->addLayout(texts);
    layout->addLayout(head);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    KeepDialogBoxSize(this, layout);
}
