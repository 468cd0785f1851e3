/*
 * Draws the error balloon and controls when it shows and hides. Show() only records the text and
 * anchor and starts a short single-shot timer. OnShowTimer then sizes the window to the text,
 * masks it to the balloon outline and places it so the tail's tip lands on the anchor. paintEvent
 * rebuilds the same outline from the same size arithmetic, so the two must change together.
 */
#include "core/ui/info_tip.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The balloon outline: a rounded rectangle around the text and the tail below
// its left end, whose tip lies kTailHeight - kMargin below the rectangle.
QPainterPath BalloonPath(int w, int h) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), CXInfoTip::kCorner / 2.0, CXInfoTip::kCorner / 2.0);
    QPainterPath tail;
    // The tail runs from 7 px above the bottom edge down to 8 px below it (kTailHeight - kMargin),
    // so its tip sits at (kMargin, h + 8).
    tail.moveTo(7, h - 7);
    tail.lineTo(7, h + 8);
    tail.lineTo(15, h - 7);
    tail.closeSubpath();
    return path.united(tail);
}

} // namespace

CXInfoTip::CXInfoTip() : QWidget(nullptr) {
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &CXInfoTip::OnShowTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, &CXInfoTip::OnHideTimer);
}

CXInfoTip::~CXInfoTip() {
    m_showTimer.stop();
    m_hideTimer.stop();
}

bool CXInfoTip::Create(QWidget* owner) {
    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    // Showing never activates the balloon, so the window being edited keeps its activation.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(QApplication::font());
    resize(0, 0);
    hide();
    return true;
}

void CXInfoTip::Show(const QString& text, const QPoint* anchor, bool autoHide) {
    m_anchor = anchor ? *anchor : QCursor::pos();
    m_text = text;
    m_timerId = autoHide ? kShowAutoHide : kShowStay;
    m_hideTimer.stop();
    // A further Show during the delay restarts the timer, so only the last text appears.
    m_showTimer.start(kShowDelayMs);
}

void CXInfoTip::Destroy() {
    m_showTimer.stop();
    m_hideTimer.stop();
    hide();
    deleteLater();
}

QSize CXInfoTip::TextBlockSize() const {
    // Line feeds break lines; nothing wraps.
    return QFontMetrics(font()).size(0, m_text);
}

QRegion CXInfoTip::GetWindowRegion(QSize* size) const {
    const QSize text = TextBlockSize();
    const int w = text.width() + 2 * kMargin;
    const int h = text.height() + 2 * kMargin;
    if (size) *size = QSize(w, h + kTailHeight);
    return QRegion(BalloonPath(w, h).toFillPolygon().toPolygon());
}

void CXInfoTip::OnShowTimer() {
    QSize size;
    const QRegion region = GetWindowRegion(&size);
    setMask(region);
    // Places the tail's tip on the anchor. For a 40 px high text block, h = 54 and the window is
    // 69 high. Its top is anchor.y - 62, so the tip at top + 54 + 8 is anchor.y. Horizontally,
    // left + 7 = anchor.x.
    setGeometry(m_anchor.x() - kMargin, m_anchor.y() - size.height() + kMargin, size.width(), size.height());
    show();
    raise();
    update();
    if (m_timerId == kShowAutoHide) m_hideTimer.start(kHideCheckMs);
}

void CXInfoTip::OnHideTimer() {
    // The hide timer repeats, so it checks again after kHideCheckMs while the cursor stays exactly
    // on the anchor pixel.
    if (QCursor::pos() == m_anchor) return;
    m_hideTimer.stop();
    hide();
}

void CXInfoTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize text = TextBlockSize();
    const int w = text.width() + 2 * kMargin;
    const int h = text.height() + 2 * kMargin;
    const QPainterPath path = BalloonPath(w, h);
    painter.fillPath(path, BackgroundColour());
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawPath(path);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(QRect(kMargin, kMargin, text.width(), text.height()), Qt::AlignLeft | Qt::AlignTop,
                     m_text);
}
