#pragma once
// The start-up screens: a technical tip at every start after the first, and
// the welcome pages at the very first start and on "View Welcome Pages".
// One dialog (234) shows both in a read-only rich-text viewer.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class JzFile;
class NQRichEdViewer;
class NQRichEditDoc;
class QPushButton;
class QSettings;
class QTextDocument;

// The per-user start-up values: "wm" (0 until the first start-up screens
// ran) and the tip counter "ctr0", in the settings group "1.00 Settings".
class StartupSettings {
public:
    explicit StartupSettings(QSettings& settings) : m_settings(settings) {}
    // Reads the tip counter, stores it plus one and returns the new value.
    // At the largest int the counter wraps to 1 instead of overflowing.
    int NextTipNumber();
    // Stores 1.
    void ResetTipNumber();
    // Reads "wm" and stores 1; true when the screens ran before.
    bool MarkStartupScreensShown();

private:
    QSettings& m_settings;
};

class JzDlg : public QDialog {
public:
    static constexpr int kDialogId = 234;
    static constexpr int kModeTips = 1;
    static constexpr int kModeWelcome = 3;
    static constexpr int kTimerMs = 2000;
    static constexpr int IDC_VISIT = 1183;
    static constexpr int IDC_VIEWER = 1184;
    static constexpr int IDC_PREVIOUS = 1185;
    static constexpr int IDC_NEXT = 1186;

    // Starts a one-shot timer of the given length that calls back on expiry.
    using TimerStarter = std::function<void(int ms, std::function<void()> expired)>;
    using WebPageOpener = std::function<void(const std::string& address)>;

    JzDlg(StartupSettings* settings, QWidget* parent = nullptr);
    ~JzDlg() override;

    // Before OnInitDialog (the framework's members of the dialog).
    QString title;
    QString visitAddress;
    int mode = kModeTips;
    JzFile* pageFile = nullptr;
    // The folder of tips.rtf and tiptemplate.rtf (the resource folder by default).
    std::string resourceFolder;
    void SetTimerStarter(TimerStarter starter) { m_startTimer = std::move(starter); }
    void SetWebPageOpener(WebPageOpener opener) { m_openWebPage = std::move(opener); }

    // Builds the dialog's state; exec() runs it when it has not run yet.
    void OnInitDialog();
    void OnTimer();
    void OnNextTip();
    void OnPrevious();
    void OnVisit();
    int exec() override;

    int PageIndex() const { return m_pageIndex; }
    NQRichEditDoc* Document() const { return m_page.get(); }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* VisitButton() const { return m_visit; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* PreviousButton() const { return m_previous; }

private:
    void ShowButton(QPushButton* button, bool show);
    void LoadPage();

    StartupSettings* m_settings;
    TimerStarter m_startTimer;
    WebPageOpener m_openWebPage;
    QPushButton* m_ok = nullptr;
    QPushButton* m_visit = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_previous = nullptr;
    NQRichEdViewer* m_viewer = nullptr;
    std::unique_ptr<NQRichEditDoc> m_page;
    std::unique_ptr<QTextDocument> m_tips;
    std::string m_template;
    int m_pageIndex = -1;
    bool m_initialised = false;
};

// The client firm's product page, opened by "Visit" when no address is set.
extern const char* const kProductPageAddress;

// The start-up screens (command 32770 before the start choice): the tips
// from the second start on, the welcome pages at the first.
void ShowStartupScreens(StartupSettings& settings, QWidget* parent, const JzDlg::WebPageOpener& openWebPage);
// "View Welcome Pages" (command 33058).
void ShowWelcomePages(StartupSettings& settings, QWidget* parent);
