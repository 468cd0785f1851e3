/*
 * Shows a framed swatch of the stored colour; a left click opens a modal, non-native Qt colour
 * dialog whose accepted choice goes through SetColour, which schedules the repaint.
 */
#include "views/drawing/colour_box.h"

#include "views/drawing/sheet_geometry.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

ColourBox::ColourBox(QWidget* parent, std::uint32_t colour) : QWidget(parent), m_colour(colour) {
    setMinimumSize(24, 16);
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourBox::SetColour(std::uint32_t colour) {
    m_colour = colour;
    update();
}

void ColourBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColourFromRgb(m_colour));
    p.setPen(palette().color(QPalette::Dark));
    // Shrunk by one pixel so the frame's right and bottom edges stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColourBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QColorDialog dialog(ColourFromRgb(m_colour), this);
        dialog.setObjectName("colourDialog");
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted) SetColour(RgbFromColour(dialog.selectedColor()));
    }
    QWidget::mousePressEvent(event);
}
