// A small design window without the application: the edit list over a few
// parameters beside a stand-in workbook, the message window below, an editor
// open and an error logged. It is grabbed to build/test/edit_list_host.png so
// the views can be looked at before the application exists.

#include "core/parameters/el_double.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class AcceptingOwner : public NQUpdateSource {
public:
    int OnUpdate(int) override { return 1; }
};

struct HostParameter {
    const char* name;
    const char* unit;
    double value;
    unsigned flags;
    unsigned iconFlags;
    int linkState; // 0 linked, 1 unlinked, 2 force linked
};

} // namespace

TEST(EditListTestHost, ShowsGroupsUnitsLinkIconsAnOpenEditorAndTheMessageWindow) {
    AcceptingOwner owner;
    std::vector<std::unique_ptr<ELDouble>> parameters;

    QSplitter frame(Qt::Vertical);
    auto* top = new QSplitter(Qt::Horizontal);
    auto* list = new CEdListView;
    auto* workbook = new QLabel("Workbook");
    workbook->setAlignment(Qt::AlignCenter);
    workbook->setStyleSheet("background: white; color: #888;");
    top->addWidget(list);
    top->addWidget(workbook);
    auto* log = new TextLoggingView;
    frame.addWidget(top);
    frame.addWidget(log);
    log->SetSplitterRow(&frame, 1);
    frame.resize(list->PaneWidth() + 220, 560);

    list->Model().SetDefaultRowStyle(EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel |
                                     EdListRow::kStyleEditFrame);
    auto group = [&](const char* caption) { list->AddRow(0, caption)->style |= EdListRow::kStyleGroup; };
    auto object = [&](const char* caption, int parent = 0) { return list->AddRow(parent, caption); };
    const unsigned edit = ELD_EDITABLE | ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS;
    auto add = [&](EdListRow* parent, const HostParameter& h) {
        auto p = std::make_unique<ELDouble>(h.name);
        p->Init(h.name, &owner, static_cast<int>(parameters.size()) + 1, h.flags, h.value, h.unit);
        p->SetPrecisionWord(ELD_PREC_AUTO_DIGITS | 1);
        p->SetIconFlags(h.iconFlags);
        p->RefreshViews();
        p->AttachRow(list->AddRow(parent->id, nullptr));
        // Link states change with the row attached, so its value takes their colour.
        if (h.linkState >= 1) p->SetUserValue(h.value);
        if (h.linkState == 2) p->SetCalculatedValue(h.value * 0.8);
        parameters.push_back(std::move(p));
    };

    group("Design Settings");
    EdListRow* pll = object("PLL");
    add(pll, {"Channel Frequency", "Hz", 433.92e6, edit | ELD_LINKABLE, 0, 0});
    add(pll, {"PD Frequency", "Hz", 10e3, edit | ELD_LINKABLE, 0, 1});
    add(pll, {"Loop Bandwidth", "Hz", 25e3, edit | ELD_LINKABLE, 0, 2});
    add(pll, {"N Divider", "", 43392, ELD_INTEGER | ELD_LOCKED, 0, 0});
    EdListRow* filter = object("Loop Filter");
    add(filter, {"R1", "Ohm", 4.7e3, edit | ELD_LINKABLE, 0, 0});
    add(filter, {"C1", "F", 2.2e-9, edit | ELD_LINKABLE, 0, 0});
    EdListRow* options = object("Options", filter->id);
    add(options, {"Order", "", 3, ELD_INTEGER | ELD_EDITABLE, 0, 0});
    group("Single Frequency Simulations");
    EdListRow* noise = object("Phase Noise");
    add(noise, {"Offset Frequency", "Hz", 100e3, edit, ELD_ICON_HELP, 0});
    group("Transient Simulation");
    EdListRow* lock = object("Lock Time");
    add(lock, {"Stop Time", "s", 2e-3, edit, 0, 0});
    group("Worksheets");
    EdListRow* plan = object("Frequency Plan");
    add(plan, {"Reference", "Hz", 26e6, edit, ELD_ICON_LINK, 0});
    for (EdListRow* row : {pll, filter, noise, lock, plan})
        row->SetExpanded(true);

    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    top->setSizes({list->PaneWidth(), 220});
    frame.setSizes({560, 0});
    QApplication::processEvents();

    log->LogMessage(210, "C1 must be > 0");
    log->LogMessage(219, nullptr);
    log->AutoShow();
    ASSERT_GT(frame.sizes()[1], 0);

    // An editor open on "PD Frequency" with a new value half typed.
    list->setFocus();
    list->MoveFocus(1, 3, true);
    QTest::keyClick(list, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(list->OpenEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, '1');
    QTest::keyClick(editor, '2');
    EXPECT_EQ(editor->text(), "12kHz");
    QApplication::processEvents();

    const QImage image = frame.grab().toImage();
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../edit_list_host.png");
    ASSERT_TRUE(image.save(path));
    // The first group band stands out from the list's background right of the caption.
    const QPoint band = list->viewport()->mapTo(&frame, QPoint(4, list->Model().ShownRows()[0]->middleY));
    EXPECT_NE(image.pixelColor(band), list->palette().color(QPalette::Base));
    // Every caption of the host fits its column: none is cut off.
    for (EdListRow* row : list->Model().ShownRows())
        EXPECT_FALSE(row->state & EdListRow::kStateCaptionTruncated) << row->caption;
    // Unlinked values are blue, force-linked ones red.
    EXPECT_EQ(list->Model().ShownRows()[4]->GetTextCell()->GetTextColour(), kColourRed);

    QTest::keyClick(editor, Qt::Key_Escape);
    for (auto& p : parameters)
        p->DetachRow();
}
