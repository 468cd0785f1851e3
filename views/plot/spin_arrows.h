#pragma once
// An up/down arrow pair beside a number field that has no buddy: each click
// (auto-repeating while held) asks the owner for the next value up or down.
// The owner decides what a step is (a unit, a decade, the 1-2-5 series).

#include <QWidget>

class QToolButton;

class SpinArrows : public QWidget {
    Q_OBJECT
public:
    SpinArrows(QWidget* parent, int controlId);

    int ControlId() const { return m_id; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void Stepped(int controlId, bool up);

private:
    int m_id;
    QToolButton* m_up;
    QToolButton* m_down;
};
