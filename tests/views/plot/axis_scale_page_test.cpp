/*
 * Tests the axis scale property page by driving its radio buttons, spin arrows and in-place edits
 * the way a user would. Each test checks field values, enabled and checked states, the messages
 * captured by a recording message box, and what OnKillActive writes into the record. Every test
 * builds a Page, which binds an AxisScale record and the recording box to the page, initialises
 * the page and shows it. Typed values reach the record only through OnKillActive.
 */
#include "views/plot/axis_scale_page.h"

#include "core/ui/in_place_editors.h"
#include "platform/recorders.h"
#include "views/plot/spin_arrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

using P = AxisScalePPage;

// A linear axis 0..100 in 10 steps of 10, autoscaled, with unit Hz.
AxisScale LinearRecord() {
    AxisScale r;
    r.m_start = 0;
    r.m_stop = 100;
    r.m_step = 10;
    r.m_divisions = 10;
    r.m_unit = "Hz";
    return r;
}

// Members are built in declaration order, so the box and the record exist before the page
// constructor receives the box's address.
struct Page {
    explicit Page(AxisScale r) : record(std::move(r)), page(nullptr, &box) {
        // The record is bound before OnInitDialog, which shows its values (see the repaired record
        // in the last test), and show comes last.
        page.SetRecord(&record);
        page.OnInitDialog();
        page.show();
    }
    void Click(int button) { page.Button(button)->click(); }
    void Arrow(int spin, bool up) {
        // Clicks the spin's own arrow button with the mouse, so the page reacts as it would to a
        // user.
        QTest::mouseClick(up ? page.Spin(spin)->UpButton() : page.Spin(spin)->DownButton(), Qt::LeftButton);
    }
    double Value(P::Item item) { return page.Value(item).Value(); }
    bool Type(P::Item item, const char* text) {
        page.Edit(item)->setText(text);
        // Commit returns false when the page refuses the text; the refusal message goes to box and
        // the field keeps its earlier value.
        return page.Edit(item)->Commit();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& b : box.Boxes())
            out.push_back(b.text);
        return out;
    }

    RecordingMessageBox box;
    AxisScale record;
    AxisScalePPage page;
};

} // namespace

TEST(AxisScalePage, LogModeNeedsStartStopAboveZero) {
    Page p(LinearRecord());
    // Centre / Span selected: refused, and the page falls back to linear.
    p.Click(P::IDC_CENTRE_SPAN);
    p.Click(P::IDC_LOGARITHMIC);
    ASSERT_EQ(p.Messages(), (std::vector<std::string>{
                                "Must select Start/Stop and have Stop > Start > 0 to enter Log mode"}));
    // Pending events are processed before the radio states are read, because the fallback to
    // linear may be applied after the click returns.
    QApplication::processEvents();
    EXPECT_TRUE(p.page.Button(P::IDC_LINEAR)->isChecked());
    EXPECT_FALSE(p.page.Edit(P::kMinorTics)->isEnabled());
    EXPECT_TRUE(p.page.Edit(P::kCentre)->isEnabled());

    // Start / Stop from 0: refused too.
    p.Click(P::IDC_START_STOP);
    p.Click(P::IDC_LOGARITHMIC);
    // Start is 0 in this record, so Stop > Start > 0 still fails and a second message is added.
    EXPECT_EQ(p.Messages().size(), 2u);
    QApplication::processEvents();
    EXPECT_TRUE(p.page.Button(P::IDC_LINEAR)->isChecked());

    // 10..1000: decades; centre/span and the divisions are off, minor tics on.
    ASSERT_TRUE(p.Type(P::kStart, "10"));
    p.Click(P::IDC_LOGARITHMIC);
    QApplication::processEvents();
    EXPECT_EQ(p.Messages().size(), 2u);
    EXPECT_TRUE(p.page.Button(P::IDC_LOGARITHMIC)->isChecked());
    EXPECT_FALSE(p.page.Button(P::IDC_CENTRE_SPAN)->isEnabled());
    EXPECT_FALSE(p.page.Edit(P::kStep)->isEnabled());
    EXPECT_TRUE(p.page.Edit(P::kMinorTics)->isEnabled());
    // Start and stop step by decades now.
    p.Arrow(P::IDC_SPIN_STOP, true);
    EXPECT_DOUBLE_EQ(p.Value(P::kStop), 1000);
    p.Arrow(P::IDC_SPIN_STOP, true);
    EXPECT_DOUBLE_EQ(p.Value(P::kStop), 10000);
    // Leaving the page copies it into the record: log mode and both bounds are written.
    ASSERT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.record.m_logarithmic, 1);
    EXPECT_EQ(p.record.m_start, 10);
    EXPECT_EQ(p.record.m_stop, 10000);
}

TEST(AxisScalePage, MinorTicsSpinGivesOnlyZeroThreeOrNine) {
    AxisScale r;
    r.m_logarithmic = 1;
    r.m_start = 10;
    r.m_stop = 1e4;
    Page p(r);
    // Three ups go 0, 3, 9 and stay at 9; three downs go 3, 0 and stay at 0, so the spin clamps at
    // both ends.
    const std::vector<double> upThenDown = {3, 9, 9, 3, 0, 0};
    std::vector<double> seen;
    for (int i = 0; i < 6; ++i) {
        p.Arrow(P::IDC_SPIN_MINOR_TICS, i < 3);
        seen.push_back(p.Value(P::kMinorTics));
    }
    EXPECT_EQ(seen, upThenDown);
    // A typed count other than 0, 3 or 9 is refused and the field keeps 0.
    EXPECT_FALSE(p.Type(P::kMinorTics, "4"));
    EXPECT_EQ(p.Messages(), (std::vector<std::string>{"Minor tics per decade must be 0, 3 or 9"}));
    EXPECT_EQ(p.Value(P::kMinorTics), 0);
}

TEST(AxisScalePage, SpanAndStepSpinsFollowOneTwoFive) {
    Page p(LinearRecord());
    std::vector<double> steps, divisions;
    for (int i = 0; i < 4; ++i) {
        p.Arrow(P::IDC_SPIN_STEP, true);
        steps.push_back(p.Value(P::kStep));
        divisions.push_back(p.Value(P::kDivisions));
    }
    // A step beyond the span becomes the span.
    EXPECT_EQ(steps, (std::vector<double>{20, 50, 100, 100}));
    // Divisions are the span over the step: 100/20 = 5, 100/50 = 2, 100/100 = 1.
    EXPECT_EQ(divisions, (std::vector<double>{5, 2, 1, 1}));
    // Two steps down retrace the sequence: 100 to 50 to 20.
    p.Arrow(P::IDC_SPIN_STEP, false);
    p.Arrow(P::IDC_SPIN_STEP, false);
    EXPECT_EQ(p.Value(P::kStep), 20);
    EXPECT_FALSE(p.page.Check(P::IDC_AUTOSCALE)->isChecked()); // stepping is a manual scale

    p.Click(P::IDC_CENTRE_SPAN);
    // The centre is the midpoint of 0..100.
    EXPECT_EQ(p.Value(P::kCentre), 50);
    p.Arrow(P::IDC_SPIN_SPAN, true); // 100 -> 200 around the same centre
    EXPECT_EQ(p.Value(P::kSpan), 200);
    EXPECT_EQ(p.Value(P::kStart), -50);
    EXPECT_EQ(p.Value(P::kStop), 150);
    // Two steps down: 200 to 100 to 50.
    p.Arrow(P::IDC_SPIN_SPAN, false);
    p.Arrow(P::IDC_SPIN_SPAN, false);
    EXPECT_EQ(p.Value(P::kSpan), 50);
    // Linear start and stop step by the step the page opened with.
    p.Click(P::IDC_START_STOP);
    // A span of 50 around centre 50 leaves the start at 25; one arrow up lands on 30.
    p.Arrow(P::IDC_SPIN_START, true);
    EXPECT_EQ(p.Value(P::kStart), 30);
}

TEST(AxisScalePage, LeavingWithStartNotBelowStopIsRefused) {
    Page p(LinearRecord());
    // 150 is above stop 100, yet the edit accepts it; the range is checked only when the page is
    // left.
    ASSERT_TRUE(p.Type(P::kStart, "150"));
    EXPECT_FALSE(p.page.OnKillActive());
    EXPECT_EQ(p.Messages(), (std::vector<std::string>{"Must have Stop > Start"}));
    EXPECT_EQ(p.record.m_start, 0); // the record keeps the old scale
    ASSERT_TRUE(p.Type(P::kStop, "250"));
    ASSERT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.record.m_start, 150);
    EXPECT_EQ(p.record.m_stop, 250);
    // The divisions stay at 10 over the new 100-wide range, and the typed bounds turn autoscale
    // off.
    EXPECT_EQ(p.record.m_divisions, 10);
    EXPECT_EQ(p.record.m_autoscale, 0);
}

TEST(AxisScalePage, RefusedEntriesKeepTheirValue) {
    struct Case {
        P::Item item;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {P::kStep, "0", "Scale / Division must be > 0"},
        {P::kDivisions, "51", "Number of divisions must be between 1 and 50"},
        {P::kSpan, "-1", "Span must be > 0"},
    };
    for (const Case& c : cases) {
        // A fresh Page for each case keeps the message list to that case's single refusal.
        Page p(LinearRecord());
        p.Click(P::IDC_CENTRE_SPAN);
        p.Click(P::IDC_NUMBER_OF_DIVISIONS);
        const double before = p.Value(c.item);
        EXPECT_FALSE(p.Type(c.item, c.text)) << c.text;
        EXPECT_EQ(p.Messages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(p.Value(c.item), before);
    }
    // Decades refuse a start at or below zero.
    AxisScale log;
    log.m_logarithmic = 1;
    // A default record with only log mode set, so the start is checked against the decade rule.
    Page p(log);
    EXPECT_FALSE(p.Type(P::kStart, "0"));
    EXPECT_EQ(p.Messages(), (std::vector<std::string>{"Start must be > 0 in Log mode"}));
}

TEST(AxisScalePage, ARecordThatIsNoScaleIsRepairedWhenThePageOpens) {
    AxisScale r = LinearRecord();
    r.m_start = 100;
    r.m_stop = 0; // becomes 100 + 100 + 0
    r.m_centreMode = 0;
    Page p(r);
    // The repair gives stop 200; the centre and span follow as 150 and 100.
    EXPECT_EQ(p.Value(P::kStop), 200);
    EXPECT_EQ(p.Value(P::kCentre), 150);
    EXPECT_EQ(p.Value(P::kSpan), 100);
    // With centre mode 0 the page is in Start/Stop mode: the centre is read-only and the start is
    // editable.
    EXPECT_TRUE(p.page.Edit(P::kCentre)->isReadOnly());
    EXPECT_FALSE(p.page.Edit(P::kStart)->isReadOnly());
    // The repaired record already has Stop > Start, so leaving raises no message.
    ASSERT_TRUE(p.page.OnKillActive());
    EXPECT_TRUE(p.Messages().empty());
    EXPECT_EQ(p.record.m_autoscale, 1); // untouched without edits
}
