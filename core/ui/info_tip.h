#pragma once
// A balloon that points at a spot on the screen with a short message: the
// error tip of a refused parameter value. Its owner creates it on first use
// and holds it through a QPointer; Destroy() hides it for good and the widget
// deletes itself, which clears every QPointer to it.

#include <QPoint>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

class CXInfoTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 7; // around the text
    static constexpr int kCorner = 7; // corner ellipse
    static constexpr int kTailHeight = 15;
    static constexpr int kShowDelayMs = 10;
    static constexpr int kHideCheckMs = 1500;
    static constexpr int kShowAutoHide = 100;
    static constexpr int kShowStay = 101;
    static constexpr int kHideCheck = 102;

    CXInfoTip();
    ~CXInfoTip() override;

    // A hidden popup owned by the given window (deleted with it).
    bool Create(QWidget* owner);
    // Shows the text after the show delay with the tail's tip at the anchor
    // (screen coordinates; the cursor position when none is given). With
    // autoHide the balloon hides once the cursor has left the anchor.
    void Show(const QString& text, const QPoint* anchor, bool autoHide);
    // Hides for good: the widget is deleted once control returns to the event loop.
    void Destroy();

    // The balloon shape for the current text; size receives the window size.
    QRegion GetWindowRegion(QSize* size) const;

    const QString& Text() const { return m_text; }
    QPoint Anchor() const { return m_anchor; }
    static QColor BackgroundColour() { return QColor(255, 255, 225); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize TextBlockSize() const;
    void OnShowTimer();
    void OnHideTimer();

    QPoint m_anchor;
    QString m_text;
    int m_timerId = 0;
    QTimer m_showTimer;
    QTimer m_hideTimer;
};
