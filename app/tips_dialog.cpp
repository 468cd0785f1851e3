/*
 * Runs the startup dialogs. On the first start a welcome dialog pages through a page file; on
 * later starts a tips dialog shows one tip per opening, taken from a rich-text tips file.
 * StartupSettings keeps the shown flag and the running tip number in its settings store. JzDlg
 * builds its controls in the constructor but fills them only on its first exec, when its mode
 * decides which buttons appear. Each tip is cut from a separate document and inserted at the
 * marker of a freshly loaded template page.
 */
#include "app/tips_dialog.h"

#include "core/parameters/template_library.h"
#include "core/parameters/welcome_file.h"
#include "core/ui/pane_help.h"
#include "views/richtext/rich_edit_doc.h"

#include <QPushButton>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <climits>
#include <fstream>

const char* const kProductPageAddress = "www.example.com/qel-design-studio";

namespace {

constexpr const char* kSettingsGroup = "1.00 Settings";
constexpr const char* kTipCounterKey = "ctr0";
constexpr const char* kStartupShownKey = "wm";
constexpr const char* kTipMarker = "_TECHTIP_";
constexpr int kTipMarkerLength = 9;
constexpr std::size_t kMaxTipsBytes = 100000;
constexpr std::size_t kMaxTemplateBytes = 30000;
constexpr const char* kTipsCaption = "CVN Design Tips";

// At most limit bytes of a file; what could be read of a missing or short one.
std::string ReadAtMost(const std::string& path, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Dialog units of the dialog's font (8 point) in pixels.
QRect DialogRect(int x, int y, int w, int h) {
    // Scales by 3/2 across and 13/8 down, rounding toward zero: the 384 by 293 dialog becomes 576
    // by 476 pixels.
    auto px = [](int du) { return du * 3 / 2; };
    auto py = [](int du) { return du * 13 / 8; };
    return {px(x), py(y), px(w), py(h)};
}

} // namespace

int StartupSettings::NextTipNumber() {
    m_settings.beginGroup(kSettingsGroup);
    const int stored = m_settings.value(kTipCounterKey, 0).toInt();
    // Gives 1 when nothing is stored, and goes back to 1 at INT_MAX instead of overflowing.
    const int next = stored == INT_MAX ? 1 : stored + 1;
    m_settings.setValue(kTipCounterKey, next);
    m_settings.endGroup();
    return next;
}

void StartupSettings::ResetTipNumber() {
    m_settings.beginGroup(kSettingsGroup);
    m_settings.setValue(kTipCounterKey, 1);
    m_settings.endGroup();
}

bool StartupSettings::MarkStartupScreensShown() {
    m_settings.beginGroup(kSettingsGroup);
    // Returns whether the flag was already set and sets it in the same pass, so only the first
    // call returns false.
    const int shown = m_settings.value(kStartupShownKey, 0).toInt();
    m_settings.setValue(kStartupShownKey, 1);
    m_settings.endGroup();
    return shown != 0;
}

JzDlg::JzDlg(StartupSettings* settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    resourceFolder = ResourceFolder();
    m_startTimer = [this](int ms, std::function<void()> expired) {
        QTimer::singleShot(ms, this, std::move(expired));
    };
    setWindowTitle(QString::fromLatin1(kTipsCaption));
    setFixedSize(DialogRect(0, 0, 384, 293).size());
    m_viewer = new NQRichEdViewer(this);
    m_viewer->setGeometry(DialogRect(1, 1, 382, 274));
    m_visit = new QPushButton(QStringLiteral("Visit Web Site"), this);
    m_visit->setGeometry(DialogRect(36, 277, 105, 14));
    m_previous = new QPushButton(QStringLiteral("<< Previous"), this);
    m_previous->setGeometry(DialogRect(183, 277, 50, 14));
    m_next = new QPushButton(QStringLiteral("Next Tip"), this);
    m_next->setGeometry(DialogRect(238, 277, 56, 14));
    m_ok = new QPushButton(QStringLiteral("Continue"), this);
    m_ok->setGeometry(DialogRect(299, 277, 56, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_visit, &QPushButton::clicked, this, [this] { OnVisit(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextTip(); });
    connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
}

JzDlg::~JzDlg() {
    // The view shows the page's document: it goes before the page does.
    delete m_viewer;
}

int JzDlg::exec() {
    // The controls are filled once, at the first exec, after the caller has set mode, title and
    // pageFile.
    if (!m_initialised) OnInitDialog();
    return QDialog::exec();
}

void JzDlg::ShowButton(QPushButton* button, bool show) {
    button->setEnabled(show);
    button->setVisible(show);
}

void JzDlg::OnInitDialog() {
    m_initialised = true;
    if (!title.isEmpty()) setWindowTitle(title);
    if (!visitAddress.isEmpty()) m_visit->setText(QStringLiteral("Visit ") + visitAddress);
    ShowButton(m_ok, false);
    ShowButton(m_visit, false);
    ShowButton(m_previous, false);
    if (mode == kModeWelcome) {
        m_ok->setText(QStringLiteral("Finished"));
        m_next->setText(QStringLiteral("Next >>"));
        ShowButton(m_next, true);
    } else {
        ShowButton(m_next, false);
    }
    m_page = std::make_unique<NQRichEditDoc>();
    m_viewer->SetPage(m_page.get());
    m_viewer->CreateView();
    // In tips mode this first call returns at once because the template is still empty, so no tip
    // number is used before the text below is loaded.
    OnNextTip();
    if (mode != kModeTips) return;
    // In tips mode the buttons stay hidden until this timer expires and OnTimer shows them.
    m_startTimer(kTimerMs, [this] { OnTimer(); });
    // The whole tips text lives in a document of its own; a tip is cut from it
    // as a rich-text fragment, so the user's clipboard is never touched.
    m_tips = std::make_unique<QTextDocument>();
    RtfReader reader;
    reader.Read(ReadAtMost(resourceFolder + "tips.rtf", kMaxTipsBytes), m_tips.get());
    m_template = ReadAtMost(resourceFolder + "tiptemplate.rtf", kMaxTemplateBytes);
    OnNextTip();
}

void JzDlg::OnTimer() {
    if (mode != kModeTips) return;
    ShowButton(m_ok, true);
    ShowButton(m_visit, true);
    ShowButton(m_next, true);
    m_ok->setFocus();
}

void JzDlg::LoadPage() {
    // Reads every byte left in the page at m_pageIndex into the page document; a missing file or
    // page leaves the shown page as it was.
    Archive* page = pageFile ? pageFile->GetPage(static_cast<unsigned>(m_pageIndex)) : nullptr;
    if (!page) return;
    std::string bytes(page->BytesLeft(), '\0');
    if (!bytes.empty()) page->Read(bytes.data(), bytes.size());
    m_page->LoadFromBytes(bytes);
    if (m_viewer->View()) m_viewer->View()->viewport()->update();
}

void JzDlg::OnNextTip() {
    if (mode == kModeWelcome) {
        const int count = pageFile ? pageFile->PageCount() : 0;
        ++m_pageIndex;
        LoadPage();
        // With 3 pages, index 2 shows Continue, hides Next and shows Previous, while index 1 only
        // shows Previous.
        if (m_pageIndex >= count - 1) ShowButton(m_ok, true);
        if (m_pageIndex == count - 1) ShowButton(m_next, false);
        if (m_pageIndex >= 1) ShowButton(m_previous, true);
        return;
    }
    if (m_template.empty() || !m_tips || !m_page) return;
    NQRichEditView* view = m_viewer->View();
    // Updates are held while the template is reloaded and the tip inserted, and one repaint then
    // shows the result.
    if (view) view->setUpdatesEnabled(false);
    m_page->LoadFromBytes(m_template);
    const QString marker = QString::fromLatin1(kTipMarker);
    QTextDocument* shown = m_page->Document();
    const QTextCursor d = shown->find(marker, 0, QTextDocument::FindCaseSensitively);
    const int n = m_settings ? m_settings->NextTipNumber() : 1;

    const QTextDocument::FindFlags exact = QTextDocument::FindCaseSensitively;
    const QTextCursor first = m_tips->find(marker, 0, exact);
    QTextCursor s = first;
    // Steps n markers past the first. With three markers, n 1 and 2 pick the second and third; n 3
    // runs out, falls back to the first and stores 1 as the tip number.
    for (int i = 0; i < n && !first.isNull(); ++i) {
        const QTextCursor next = m_tips->find(marker, s.selectionEnd(), exact);
        if (next.isNull()) {
            s = first;
            if (m_settings) m_settings->ResetTipNumber();
            break;
        }
        s = next;
    }
    if (!s.isNull() && !d.isNull()) {
        const QTextCursor e = m_tips->find(marker, s.selectionEnd(), exact);
        QTextCursor tip(m_tips.get());
        // The tip starts after the marker's nine characters and ends at the next marker, or before
        // the document's final paragraph separator for the last tip.
        tip.setPosition(s.selectionStart() + kTipMarkerLength);
        tip.setPosition(e.isNull() ? m_tips->characterCount() - 1 : e.selectionStart(),
                        QTextCursor::KeepAnchor);
        QTextCursor at(d);
        at.insertFragment(tip.selection());
    }
    if (view) {
        view->setUpdatesEnabled(true);
        view->viewport()->update();
    }
}

void JzDlg::OnPrevious() {
    const int count = pageFile ? pageFile->PageCount() : 0;
    // The index stops at 0; Previous is shown only away from the first page, while Next is always
    // shown.
    if (m_pageIndex > 0) --m_pageIndex;
    LoadPage();
    if (m_pageIndex >= count - 1) ShowButton(m_ok, true);
    ShowButton(m_previous, m_pageIndex != 0);
    ShowButton(m_next, true);
}

void JzDlg::OnVisit() {
    if (!m_openWebPage) return;
    // Without an opener set the button does nothing; an empty visitAddress falls back to
    // kProductPageAddress.
    m_openWebPage(visitAddress.isEmpty() ? std::string(kProductPageAddress) : visitAddress.toStdString());
}

void ShowWelcomePages(StartupSettings& settings, QWidget* parent) {
    JzFile pages;
    JzDlg dialog(&settings, parent);
    dialog.title = QStringLiteral("Welcome");
    dialog.mode = JzDlg::kModeWelcome;
    dialog.pageFile = &pages;
    dialog.exec();
}

void ShowStartupScreens(StartupSettings& settings, QWidget* parent, const JzDlg::WebPageOpener& openWebPage) {
    // The first start, when the flag was still unset, gets the welcome pages instead of a tip.
    if (!settings.MarkStartupScreensShown()) {
        ShowWelcomePages(settings, parent);
        return;
    }
    JzDlg tips(&settings, parent);
    tips.SetWebPageOpener(openWebPage);
    tips.exec();
}
