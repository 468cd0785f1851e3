#pragma once
// The properties dialogs of the drawing's own objects: lines, polylines and
// dots ("Edit Line Properties") and texts ("Text Editor").
// InstallDrawingDialogs puts them behind the objects' properties commands.

#include "views/drawing/drawing_dialog_seams.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class ColourBox;
class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

// "Edit Line Properties": pen style, arrow heads and colour.
class DrawLineDialog : public QDialog {
    Q_OBJECT
public:
    DrawLineDialog(QWidget* parent, std::int32_t style, std::int32_t flags, std::uint32_t colour);

    // Valid after accept.
    std::int32_t Style() const { return m_style; }
    std::int32_t Flags() const { return m_flags; }
    std::uint32_t Colour() const { return m_colour; }

    void accept() override;

private:
    std::int32_t m_style, m_flags;
    std::uint32_t m_colour;
    QRadioButton* m_solid;
    QRadioButton* m_dot;
    QRadioButton* m_dash;
    std::array<QCheckBox*, 5> m_arrows;
    ColourBox* m_colourBox;
};

// "Text Editor": the text, its anchoring, the "Align to Right" mark and its size.
class CEditDrawText : public QDialog {
    Q_OBJECT
public:
    explicit CEditDrawText(QWidget* parent);

    // Choices: -1 unset; horizontal 0 left, 1 centred, 2 right; vertical 0 top,
    // 1 centred, 2 bottom; font size 0 to 4 (font ids).
    void SetValues(const std::string& text, int horizontal, int vertical, bool alignRight, int fontSize);
    std::string Text() const;
    int Horizontal() const;
    int Vertical() const;
    bool AlignRight() const;
    int FontSize() const;

private:
    QPlainTextEdit* m_text;
    QButtonGroup* m_horizontal;
    QButtonGroup* m_vertical;
    QButtonGroup* m_size;
    QCheckBox* m_alignRight;
};

// Lets the drawing objects open these dialogs.
void InstallDrawingDialogs();
