#pragma once
// Test support: a dark desktop's palette, and the contrast a picture's text
// or graphic shows on its background, for the tests that hold the program's
// colours to the accessibility guidelines (WCAG 2: 4.5:1 for text, 3:1 for
// graphics) on a light desktop and a dark one.

#include "core/ui/view_keys.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

// A dark desktop as the Fusion style draws one: light text on near-black.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(g, QPalette::HighlightedText, Qt::black);
        p.setColor(g, QPalette::Light, QColor(80, 80, 80));
        p.setColor(g, QPalette::Dark, QColor(25, 25, 25));
        p.setColor(g, QPalette::Mid, QColor(45, 45, 45));
    }
    return p;
}

// The contrast a region of a picture shows: its commonest colour is the
// background, and the pixel that differs most from it is the ink of the
// text (antialiased text has full-ink pixels at its core).
inline double InkContrast(const QImage& image, const QRect& region) {
    std::map<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty()) return 0;
    QRgb background = counts.begin()->first;
    for (const auto& [rgb, n] : counts)
        if (n > counts[background]) background = rgb;
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, ContrastRatio(QColor(rgb), QColor(background)));
    return best;
}

// Tests run once on the desktop's own (light) palette and once on the dark
// one, which they set for the whole application and take back afterwards.
struct PaletteCase {
    const char* name;
    bool dark;
};

class LightAndDarkPalettes : public ::testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override {
        m_saved = QApplication::palette();
        if (GetParam().dark) QApplication::setPalette(DarkPalette());
    }
    void TearDown() override { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// INSTANTIATE_TEST_SUITE_P(Palettes, Suite, LightAndDarkCases(), PaletteCaseName);
inline auto LightAndDarkCases() {
    return ::testing::Values(PaletteCase{"light", false}, PaletteCase{"dark", true});
}
inline std::string PaletteCaseName(const ::testing::TestParamInfo<PaletteCase>& info) {
    return info.param.name;
}
