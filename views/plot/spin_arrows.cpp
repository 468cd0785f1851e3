/*
 * Builds two stacked arrow buttons with no margin or gap between them, and turns each click into a
 * Stepped signal carrying the control's id and its direction.
 */
#include "views/plot/spin_arrows.h"

#include <QToolButton>
#include <QVBoxLayout>

SpinArrows::SpinArrows(QWidget* parent, int controlId) : QWidget(parent), m_id(controlId) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {m_up, m_down}) {
        // Auto-repeat re-emits clicked while a button is held; NoFocus keeps a click from taking
        // the keyboard focus.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit Stepped(m_id, true); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit Stepped(m_id, false); });
}
