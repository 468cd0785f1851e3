#pragma once
// The splash picture, revealed row band by row band from a timer so that the
// program stays responsive while it shows; gone after 4 s.

#include <QLabel>
#include <QPixmap>

class QTimer;

class CSplashWnd : public QLabel {
    Q_OBJECT
public:
    explicit CSplashWnd(QWidget* owner);
    static QPixmap Picture();
    int RevealedRows() const { return m_rows; }

signals:
    void Finished();

private:
    QPixmap m_picture;
    int m_rows = 0;
    QTimer* m_reveal;
};
