#pragma once
// The colours a page's text is set in (a heading's navy, a link's blue) were
// chosen for white paper. A text view shows each of them on its palette's
// background lightened or darkened, its hue kept, to the contrast text needs
// (4.5:1), and its links in the palette's link colour made readable the same
// way; the page keeps its own colours, so printing and copying see them as
// written. The shown colours are the view's extra selections, made again
// when the text or the palette changes.

#include <QObject>

class QTextEdit;

class ReadableTextColours : public QObject {
public:
    // Follows the view for its life (the view owns this).
    static void Follow(QTextEdit* view);

    // Sets the view's extra selections for its text and palette now.
    static void Refresh(QTextEdit& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReadableTextColours(QTextEdit* view);
    void MarkStale();

    QTextEdit* m_view;
    // Compared with, never called: events reach it while the view is
    // taken down.
    QObject* m_viewport;
    bool m_stale = true;
    bool m_queued = false;
};
