// An input that the design's present mode ignores says so: its row is greyed
// (still editable) with a tip naming the setting that makes it count, and the
// report's settings line carries the same words; in the modes where the input
// counts, the row reads as any other.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    int slot;
    const char* name;
};

// The rows each mode ignores, by their parameter.
const Row kDepth{kSlotWizData, "Desired Depth"};
const Row kDeviation{kSlotWizData, "Desired Dev."};
const Row kAlpha{kSlotWizData, "alpha"};
const Row kExponent{kSlotRadioLink, "Exponent"};
const Row kRxTime{kSlotPowerCons, "Idle/Rx Time"};
const Row kSecondRxTime{kSlotPowerCons, "Idle/RxA Time"};
const Row kDiodeDrop{kSlotLockDetect, "Vd"};
const Row kRows[] = {kDepth,
                     kDeviation,
                     kAlpha,
                     kExponent,
                     {kSlotRadioLink, "Tx height"},
                     {kSlotRadioLink, "Rx height"},
                     kRxTime,
                     kSecondRxTime,
                     {kSlotPowerCons, "Idle/Rx Current"},
                     kDiodeDrop,
                     {kSlotLockDetect, "R20"},
                     {kSlotLockDetect, "R21"},
                     {kSlotLockDetect, "C20"},
                     {kSlotLockDetect, "Vcc"}};

struct ModeCase {
    const char* name;
    int modulation;
    bool transmitterOnly;
    int lockDetect;
    const char* propagation; // chosen in the list; null: the design's own
    const char* dutyCycle;   // chosen in the list; null: the design's own
    std::vector<const char*> ignored;
};

const ModeCase kCases[] = {
    {"FSK, Tx and Rx, free space",
     MOD_FSK,
     false,
     LOCK_DETECT_NONE,
     nullptr,
     nullptr,
     {"Desired Depth", "alpha", "Exponent", "Tx height", "Rx height", "Idle/RxA Time", "Vd", "R20", "R21",
      "C20", "Vcc"}},
    {"ASK",
     MOD_ASK,
     false,
     LOCK_DETECT_OPEN_DRAIN,
     nullptr,
     nullptr,
     {"Desired Dev.", "alpha", "Exponent", "Tx height", "Rx height", "Idle/RxA Time", "Vd"}},
    {"RCFSK, path loss exponent",
     MOD_RCFSK,
     false,
     LOCK_DETECT_DIGITAL,
     "Path Loss Exponent",
     nullptr,
     {"Desired Depth", "Tx height", "Rx height", "Idle/RxA Time", "Vd", "R20", "R21", "C20", "Vcc"}},
    {"FSK, two ray, Rx Tx and Rx",
     MOD_FSK,
     false,
     LOCK_DETECT_NONE,
     "Two Ray",
     "Rx, Tx and Rx",
     {"Desired Depth", "alpha", "Exponent", "Vd", "R20", "R21", "C20", "Vcc"}},
    {"transmitter only",
     MOD_FSK,
     true,
     LOCK_DETECT_NONE,
     nullptr,
     nullptr,
     {"Desired Depth", "alpha", "Exponent", "Tx height", "Rx height", "Idle/Rx Time", "Idle/RxA Time",
      "Idle/Rx Current", "Vd", "R20", "R21", "C20", "Vcc"}},
};

struct IgnoredInputs : StudioFixture {
    void SetUp() override { StartProgram(); }
    ELVariable* Find(CChildFrame* child, const Row& row) {
        ELObject* object = child->Document()->Context().GetObject(row.slot);
        if (!object) return nullptr;
        if (ELVariable* d = object->FindDouble(row.name)) return d;
        return object->FindModel(row.name);
    }
    // Chooses an entry of a drop-down row as the user does: Return opens
    // the list, the entry's text is typed, Return takes it.
    void Choose(CEdListView* list, ELModel* model, const char* entry) {
        EdListRow* row = model->GetRow();
        ASSERT_TRUE(ClickValue(list, row)) << row->caption;
        PressKey(list, Qt::Key_Return);
        ASSERT_NE(qobject_cast<QComboBox*>(list->OpenEditor()), nullptr);
        // Keys go to the open drop-down list first, as a keyboard's do.
        TypeKeys(list, QString::fromLatin1(entry));
        PressKey(list, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([list] { return list->OpenEditor() == nullptr; }, 5000)) << entry;
        ASSERT_EQ(model->NQStringSource::GetText(), entry);
    }
};

} // namespace

TEST_F(IgnoredInputs, RowsAreGreyedExactlyInTheModesThatIgnoreThem) {
    for (const ModeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DesignSpec spec;
        spec.modulation = c.modulation;
        spec.lockDetectKind = c.lockDetect;
        spec.modulationDepth = c.modulation == MOD_ASK ? 80.0 : 100.0;
        if (c.transmitterOnly) spec.extraFlags |= DS_TRANSMITTER_ONLY;
        CChildFrame* child = NewDesign(spec);
        ASSERT_NE(child, nullptr);
        CEdListView* list = child->EditList();
        if (c.propagation)
            Choose(list, child->Document()->Context().GetObject(kSlotRadioLink)->FindModel("Prop. Model"),
                   c.propagation);
        if (c.dutyCycle)
            Choose(list, child->Document()->Context().GetObject(kSlotPowerCons)->FindModel("Model"),
                   c.dutyCycle);
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            ELVariable* v = Find(child, row);
            ASSERT_NE(v, nullptr);
            bool expected = false;
            for (const char* name : c.ignored)
                expected |= std::string(name) == row.name;
            // The pass the last choice started may still be running.
            EXPECT_TRUE(WaitUntil([v, expected] { return v->IgnoredBecause().empty() != expected; }, 5000));
            EdListRow* r = v->GetRow();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->ignoredTip, v->IgnoredBecause());
            if (!expected) continue;
            // Still editable, and the tip names the setting.
            ELStringSubItem* cell = r->GetTextCell();
            ASSERT_NE(cell, nullptr);
            EXPECT_TRUE(cell->IsEditable());
            EXPECT_EQ(r->ignoredTip.rfind("Used only", 0), 0u) << r->ignoredTip;
            // The report's settings line says it too.
            std::vector<std::string> lines;
            r->CollectText(lines);
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines[0].find(r->ignoredTip), std::string::npos) << lines[0];
        }
        ASSERT_TRUE(child->CloseDesign());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
