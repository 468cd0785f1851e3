#pragma once
// The help window: one HTML topic per help context under res/help/, read in
// a browser with Back, Forward and Contents (the index of all topics). A
// context that has a section of its own in its topic opens scrolled to it.
// It first opens beside the window it belongs to, and Escape closes it.

#include "platform/view_interfaces.h"

#include <QTextBrowser>
#include <QWidget>

class QAction;

class HelpWindow : public QWidget, public IHelpViewer {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);
    // Context 0 (a row or control without a topic of its own) opens the
    // default topic, the help's contents.
    void OpenHelpTopic(int helpContext) override;
    // The default topic, then the keyword's topic from the index; the index
    // when the keyword is unknown.
    void ShowKeyword(const QString& keyword);
    void ShowDefaultTopic();
    void ShowIndex();

    // The context of the topic opened last (0 for the contents).
    int LastContext() const { return m_lastContext; }
    // Whether that context had a topic (false: the "No help topic" page).
    bool LastContextHadTopic() const { return m_lastFound; }
    QTextBrowser* Browser() const { return m_browser; }
    QAction* BackAction() const { return m_back; }
    QAction* ForwardAction() const { return m_forward; }
    QAction* ContentsAction() const { return m_contents; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFile(const QString& file, const QString& anchor = {});
    // A topic of the help folder by its file name; the HTML given when it is not there.
    void ShowTopicOr(const char* topic, const QString& missing);
    void Present();
    void PlaceBesideOwner();
    void PlaceOnceFramed();
    // Opened while a modal dialog waits, the help belongs to that dialog so
    // that it stays above it and takes input; it goes back to its owner when
    // the dialog closes.
    // closing: a dialog on its way out, which cannot take the help.
    void FollowModalDialog(QWidget* closing = nullptr);

    QString m_folder;
    QTextBrowser* m_browser;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_contents;
    bool m_placed = false;
    int m_lastContext = 0;
    bool m_lastFound = true;
};
