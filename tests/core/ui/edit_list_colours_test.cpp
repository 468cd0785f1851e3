// The parameter list, the message window and an open cell editor read on a
// light desktop and a dark one: every caption and value stands out from its
// background at the contrast the accessibility guidelines ask of text
// (WCAG 2: 4.5:1), and a row the design's mode ignores, greyed, at 3:1.

#include "core/parameters/el_double.h"
#include "core/ui/edit_list_icons.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"
#include "core/ui/view_keys.h"
#include "platform/recorders.h"
#include "tests/common/palette_contrast.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class Owner : public NQUpdateSource {
public:
    int OnUpdate(int) override { return 1; }
};

class Colours : public LightAndDarkPalettes {};

} // namespace

TEST_P(Colours, CaptionsAndValuesReadOnTheirBackground) {
    Owner owner;
    RecordingMessageBox box;
    auto list = std::make_unique<CEdListView>();
    list->SetMessageBox(&box);
    list->Model().SetDefaultRowStyle(EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel |
                                     EdListRow::kStyleEditFrame);
    EdListRow* group = list->AddRow(0, "Design Settings");
    group->style |= EdListRow::kStyleGroup;
    const unsigned flags = ELD_EDITABLE | ELD_ENG_MULTIPLIERS | ELD_LINKABLE;
    ELDouble plain, user, ignored;
    plain.Init("Fpd", &owner, 1, flags, 10e3, "Hz");
    user.Init("BW", &owner, 2, flags, 100e3, "Hz");
    ignored.Init("Vd", &owner, 3, flags, 0.6, "V");
    ignored.SetCaption("Diode Drop");
    ignored.SetIgnoredBecause("Used only by an analogue lock detect.");
    plain.AttachRow(list->AddRow(group->GetId(), nullptr));
    user.AttachRow(list->AddRow(group->GetId(), nullptr));
    ignored.AttachRow(list->AddRow(group->GetId(), nullptr));
    group->SetExpanded(true);
    // A user value of a linkable parameter shows in the marking blue.
    user.ApplyUserValue(200e3, true, true);
    list->resize(list->PaneWidth(), 200);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));

    const QImage picture = list->viewport()->grab().toImage();
    // For a look at it: QEL_SHOTS names a folder.
    if (const char* folder = std::getenv("QEL_SHOTS"))
        picture.save(QString("%1/edit_list_%2.png").arg(folder, GetParam().name));
    const auto& shown = list->Model().ShownRows();
    ASSERT_EQ(shown.size(), 4u);
    for (EdListRow* row : shown) {
        SCOPED_TRACE(row->caption);
        const double least = row->ignoredTip.empty() ? 4.5 : 3.0;
        const QRect caption = list->ListToViewport(row->IsGroup() ? row->rowRect : row->captionRect);
        EXPECT_GE(InkContrast(picture, caption.adjusted(0, 1, 0, -1)), least) << "caption";
        if (ELStringSubItem* cell = row->GetTextCell()) {
            // Inside the green frame of an editable value.
            const QRect value = list->ListToViewport(cell->GetRect()).adjusted(3, 3, -3, -3);
            EXPECT_GE(InkContrast(picture, value), least) << "value";
        }
    }

    // An open editor over a value.
    list->MoveFocus(1, 1, true);
    list->setFocus();
    QTest::keyClick(list.get(), Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(list->OpenEditor());
    ASSERT_NE(editor, nullptr);
    editor->deselect();
    const QImage edited = editor->grab().toImage();
    EXPECT_GE(InkContrast(edited, edited.rect().adjusted(3, 3, -3, -3)), 4.5) << "editor";
    QTest::keyClick(editor, Qt::Key_Escape);
    for (ELDouble* p : {&plain, &user, &ignored})
        p->DetachRow();
    list.reset();

    TextLoggingView messages;
    messages.GetStream() << "\tLoop filter: R2 < 0" << std::endl;
    messages.resize(300, 80);
    messages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&messages));
    const QImage log = messages.viewport()->grab().toImage();
    EXPECT_GE(InkContrast(log, log.rect()), 4.5) << "message window";
}

// The link chains and the worksheet arrow are lines without a fill of their
// own: drawn on the list's background they stand out at 3:1, the guidelines'
// figure for graphics. Drawn four times over so that the line has pixels of
// full ink.
TEST_P(Colours, LineIconsStandOutFromTheList) {
    const QColor base = QApplication::palette().color(QPalette::Base);
    for (int icon = 4; icon <= 7; ++icon) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(base);
        QPainter painter(&image);
        painter.scale(4, 4);
        DrawEditListIcon(painter, icon, QRect(0, 0, 12, 12), base);
        painter.end();
        EXPECT_GE(InkContrast(image, image.rect()), 3.0) << "icon " << icon;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, Colours, LightAndDarkCases(), PaletteCaseName);

TEST(ContrastRatio, MatchesTheGuidelinesFigures) {
    // WCAG 2: black on white 21:1, equal colours 1:1, mid grey #777 on white 4.48:1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::red, Qt::red), 1.0);
    // Pure blue on a dark background is made lighter until it reads.
    const QColor dark(35, 35, 35);
    const QColor blue = ReadableOn(QColor(0, 0, 255), dark, 4.5);
    EXPECT_GE(ContrastRatio(blue, dark), 4.5);
    EXPECT_GT(blue.blue(), blue.red());
}
