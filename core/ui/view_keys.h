#pragma once
// Keys and colours at the edge between Qt and the model: the model speaks in
// virtual-key codes and 0x00BBGGRR colours.

#include <QColor>
#include <QKeyEvent>
#include <QPalette>

#include <cstdint>

// Virtual-key codes the edit list, its editors and the parameters use.
enum VirtualKey : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
};

// The virtual-key code of a key event; 0 for keys the model never sees.
int VirtualKeyOf(const QKeyEvent& event);
// Digits 0 to 9 (main keyboard and keypad), minus and point (both): the keys
// that open a numeric cell's editor and are typed into it.
bool IsNumberKey(const QKeyEvent& event);

// A 0x00BBGGRR colour; the window-text and window markers of the model take
// the palette's colours.
QColor ColourFromColorRef(std::uint32_t colour, const QPalette& palette);

// The contrast ratio of two colours as the web's accessibility guidelines
// (WCAG 2) define it: 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
// The colour made lighter or darker, its hue kept, until it reads on the
// background at the given contrast ratio (or as near as the hue allows).
QColor ReadableOn(const QColor& colour, const QColor& background, double ratio);
// A text colour of the model on a background of the palette: the system's
// text and plain black are the palette's text colour; a marking colour (the
// blue of a user value, the red of a warning) keeps its hue and reads at 4.5:1.
QColor TextColourOn(std::uint32_t colour, const QPalette& palette, const QColor& background);
