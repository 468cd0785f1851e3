#pragma once
// A colour swatch: shows its colour; a click opens the colour dialog.

#include <QWidget>

#include <cstdint>

class ColourBox : public QWidget {
    Q_OBJECT
public:
    explicit ColourBox(QWidget* parent = nullptr, std::uint32_t colour = 0);

    std::uint32_t Colour() const { return m_colour; }
    void SetColour(std::uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::uint32_t m_colour; // 0x00BBGGRR
};
