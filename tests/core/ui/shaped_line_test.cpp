#include "core/ui/shaped_line.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

// A shaped line draws the pixels QPainter::drawText draws for the same
// text, rectangle and alignment, and stands where QFontMetrics::boundingRect
// places it: texts that fit, that are cut by their rectangle, with blanks
// at either end, tabs and line breaks, letters outside ASCII; in a normal
// and a bold font; on the screen and on a scaled page of 300 dots per inch
// in a font sized in pixels, as the list prints.
TEST(ShapedLine, DrawsAndMeasuresAsThePaintersOwnTextDrawing) {
    const char* const texts[] = {"PA Level",
                                 "868.300000MHz",
                                 "  lead",
                                 "trail  ",
                                 "a\tb\nc",
                                 "µA 25°C Ω",
                                 "W/mm²",
                                 "x",
                                 "fi AV To",
                                 "",
                                 "A caption much longer than the cell it is drawn in, cut at its edge"};
    const int alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                              Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignTop};
    QFont normal = QApplication::font();
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    int compared = 0;
    for (const bool page : {false, true}) {
        for (QFont font : {normal, bold}) {
            if (page) font.setPixelSize(QFontInfo(font).pixelSize());
            for (const char* text : texts) {
                for (const int flags : alignments) {
                    for (const QRect rect :
                         {QRect(3, 5, 97, 20), QRect(4, 6, 40, 21), QRect(2, 4, 300, 19)}) {
                        SCOPED_TRACE(std::string(text) + (page ? " on a page" : " on the screen") +
                                     (font.bold() ? ", bold" : "") + ", flags " + std::to_string(flags) +
                                     ", width " + std::to_string(rect.width()));
                        QImage drawn(400, 40, QImage::Format_ARGB32_Premultiplied);
                        if (page) {
                            drawn.setDotsPerMeterX(11811);
                            drawn.setDotsPerMeterY(11811);
                        }
                        drawn.fill(Qt::white);
                        QImage shaped = drawn;
                        const QString s = QString::fromUtf8(text);
                        {
                            QPainter painter(&drawn);
                            if (page) painter.scale(3.125, 3.125);
                            painter.setFont(font);
                            painter.drawText(rect, flags | Qt::TextSingleLine, s);
                        }
                        ShapedLine line;
                        {
                            QPainter painter(&shaped);
                            if (page) painter.scale(3.125, 3.125);
                            painter.setFont(font);
                            line = ShapedLine(s, font, painter.device());
                            line.Draw(painter, rect, flags);
                        }
                        EXPECT_TRUE(drawn == shaped);
                        EXPECT_EQ(line.BoundingRect(rect, flags),
                                  QFontMetrics(font).boundingRect(rect, flags | Qt::TextSingleLine, s));
                        EXPECT_EQ(line.Text(), s);
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 2 * 2 * 11 * 4 * 3);
}

} // namespace
