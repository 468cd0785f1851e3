/*
 * Converts between Qt and the model: key events become the model's virtual-key codes, and
 * 0x00BBGGRR colours become QColors. It also adjusts text colours until they meet a WCAG contrast
 * ratio against their background. TextColourOn combines ColourFromColorRef with ReadableOn, which
 * measures contrast through ContrastRatio and RelativeLuminance.
 */
#include "core/ui/view_keys.h"

#include "core/parameters/string_source.h"

#include <algorithm>
#include <cmath>

int VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Qt's codes for digits and letters equal their ASCII codes, which the virtual-key codes
    // share, so main-keyboard keys pass through unchanged; keypad 7 becomes VK_NUMPAD0 + 7 = 0x67.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_F2:
        return VK_F2;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    default:
        return 0;
    }
}

bool IsNumberKey(const QKeyEvent& event) {
    const int key = event.key();
    // The keypad modifier is not checked, so keypad digits, minus and point count too.
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Minus || key == Qt::Key_Period;
}

QColor ColourFromColorRef(std::uint32_t colour, const QPalette& palette) {
    if (colour == kColourWindowText) return palette.color(QPalette::WindowText);
    if (colour == kColourWindow) return palette.color(QPalette::Base);
    // Red is in the low byte: 0x00FF0000 gives (0, 0, 255). The top byte is ignored.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

namespace {

double RelativeLuminance(const QColor& c) {
    const auto channel = [](double v) {
        // Each channel goes through the sRGB transfer function to linear light before the weights
        // apply.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // White (1.0) against black (0.0) gives 1.05 / 0.05 = 21; swapping a and b gives the same
    // ratio.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double ratio) {
    if (ContrastRatio(colour, background) >= ratio) return colour;
    // Towards white on a dark background, towards black on a light one.
    const bool lighter = RelativeLuminance(background) < 0.18;
    const QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    // The colour is mixed towards the end colour in twenty steps of 5%, and the first mix that
    // reaches the ratio is returned; step 10 is halfway.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(colour.redF() + (end.redF() - colour.redF()) * t,
                                              colour.greenF() + (end.greenF() - colour.greenF()) * t,
                                              colour.blueF() + (end.blueF() - colour.blueF()) * t);
        if (ContrastRatio(mixed, background) >= ratio) return mixed;
    }
    // If even the 95% mix falls short, pure white or black is returned.
    return end;
}

QColor TextColourOn(std::uint32_t colour, const QPalette& palette, const QColor& background) {
    // Both markers read as the palette's Text colour rather than WindowText, so they suit the
    // background they are drawn on.
    if (colour == kColourWindowText || colour == kColourBlack)
        return ReadableOn(palette.color(QPalette::Text), background, 4.5);
    return ReadableOn(ColourFromColorRef(colour, palette), background, 4.5);
}
