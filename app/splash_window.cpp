/*
 * Shows a splash picture painted in code and revealed from the top down. The constructor paints
 * the whole picture into m_picture and displays a black pixmap of the same size. A 10 ms timer
 * then redraws a growing band of rows until the whole picture shows, and stops.
 */
#include "app/splash_window.h"

#include "res/program_version.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

QPixmap CSplashWnd::Picture() {
    QPixmap pm(519, 307);
    QPainter p(&pm);
    QLinearGradient sky(0, 0, 0, 307);
    sky.setColorAt(0, QColor(18, 40, 92));
    sky.setColorAt(1, QColor(40, 110, 170));
    p.fillRect(pm.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // Radio waves from an antenna mast.
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    // Five arcs with radii 30 to 150, all centred on the mast top at (90,190), each spanning 140
    // degrees from 20; Qt takes angles in sixteenths of a degree.
    for (int r = 30; r <= 150; r += 30)
        p.drawArc(QRect(90 - r, 190 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
    p.setPen(QPen(Qt::white, 4));
    p.drawLine(90, 190, 90, 280);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), 26, QFont::Bold));
    p.drawText(QRect(170, 80, 340, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CVN QEL"));
    p.setFont(QFont(QStringLiteral("Sans"), 22));
    p.drawText(QRect(170, 130, 340, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Design Studio"));
    p.setFont(QFont(QStringLiteral("Sans"), 10));
    p.drawText(QRect(170, 190, 340, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Short-range radio links on the LXQ3xxx family\nVersion " QEL_PROGRAM_VERSION));
    return pm;
}

CSplashWnd::CSplashWnd(QWidget* owner) : QLabel(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    m_picture = Picture();
    setFixedSize(m_picture.size());
    QPixmap blank(m_picture.size());
    blank.fill(Qt::black);
    setPixmap(blank);
    // The picture appears a band of rows at a time from a timer, never
    // blocking the event loop.
    m_reveal = new QTimer(this);
    m_reveal->setInterval(10);
    connect(m_reveal, &QTimer::timeout, this, [this] {
        // Each tick adds 16 rows, clamped to the height; starting from zero, the 307 rows take 20
        // ticks, and the last tick adds 3.
        m_rows = std::min(m_rows + 16, m_picture.height());
        QPixmap shown(m_picture.size());
        shown.fill(Qt::black);
        QPainter p(&shown);
        p.drawPixmap(QRect(0, 0, m_picture.width(), m_rows), m_picture,
                     QRect(0, 0, m_picture.width(), m_rows));
        p.end();
        setPixmap(shown);
        if (m_rows >= m_picture.height()) m_reveal->stop();
    });
    m_reveal->start();
    if (owner) {
        // The splash is centred on the owner's screen's available area, or on a 1024x768 area when
        // there is no screen; without an owner it stays where it is.
        const QRect area = owner->screen() ? owner->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        move(area.center() - rect().center());
    }
}
