/*
 * Recolours a text view's runs for display only: each run with its own foreground, and each link,
 * gets an extra selection in the colour ReadableOn gives against the run's background. Filters on
 * the view and its viewport, and the document's change signal, mark the colours stale. A queued
 * call or the viewport's next paint, whichever comes first, rebuilds them, so one refresh covers a
 * burst of changes.
 */
#include "views/richtext/readable_colours.h"

#include "core/ui/view_keys.h"

#include <QEvent>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Text reads at 4.5:1 on its background (WCAG 2).
constexpr double kTextContrast = 4.5;

// The background a run is seen on: the run's own brush first, then its paragraph's, else the
// palette's base colour.
QColor BackgroundOf(const QTextCharFormat& run, const QTextBlock& block, const QColor& base) {
    if (run.background().style() != Qt::NoBrush) return run.background().color();
    const QTextBlockFormat paragraph = block.blockFormat();
    if (paragraph.background().style() != Qt::NoBrush) return paragraph.background().color();
    return base;
}

} // namespace

ReadableTextColours::ReadableTextColours(QTextEdit* view)
    : QObject(view), m_view(view), m_viewport(view->viewport()) {
    view->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // Every change of the text (a page read, its links converted, a tip
    // pasted in) asks for the colours again; one refresh serves them all.
    connect(view->document(), &QTextDocument::contentsChanged, this, [this] { MarkStale(); });
}

void ReadableTextColours::Follow(QTextEdit* view) {
    auto* follower = new ReadableTextColours(view);
    Refresh(*view);
    // Refresh ran just now, so the constructor's initial stale flag is cleared and the first paint
    // does not build the selections a second time.
    follower->m_stale = false;
}

void ReadableTextColours::MarkStale() {
    m_stale = true;
    if (m_queued) return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            // A paint in between may already have refreshed and cleared m_stale; the queued call
            // then does nothing.
            if (!m_stale) return;
            m_stale = false;
            Refresh(*m_view);
        },
        Qt::QueuedConnection);
}

bool ReadableTextColours::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::PaletteChange) {
        MarkStale();
    } else if (watched == m_viewport && event->type() == QEvent::Paint && m_stale) {
        // The text changed since the colours were made: they are made
        // before this paint, so that it never shows the paper's colours.
        m_stale = false;
        Refresh(*m_view);
    }
    // Every event passes on to its target; the filter only watches.
    return false;
}

void ReadableTextColours::Refresh(QTextEdit& view) {
    const QPalette palette = view.palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor link = palette.color(QPalette::Link);
    QTextDocument* text = view.document();
    QList<QTextEdit::ExtraSelection> shown;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (!run.isValid()) continue;
            const QTextCharFormat format = run.charFormat();
            const bool isLink = format.isAnchor() && !format.anchorHref().isEmpty();
            // Runs in the default text colour are left alone unless they are links, which are
            // judged in the palette's link colour instead of their written one.
            if (!isLink && format.foreground().style() == Qt::NoBrush) continue;
            const QColor written = format.foreground().style() == Qt::NoBrush ? palette.color(QPalette::Text)
                                                                              : format.foreground().color();
            const QColor wanted =
                ReadableOn(isLink ? link : written, BackgroundOf(format, block, base), kTextContrast);
            // A run whose readable colour equals the colour it is written in needs no selection.
            if (wanted == written) continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(text);
            selection.cursor.setPosition(run.position());
            selection.cursor.setPosition(run.position() + run.length(), QTextCursor::KeepAnchor);
            selection.format.setForeground(wanted);
            shown.append(selection);
        }
    view.setExtraSelections(shown);
}
