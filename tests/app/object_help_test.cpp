// Each design object's rows lead to the object's own help topic: the help id
// a row carries (F1 on it) and the one its "What's this" opens show that
// object's topic in the program's help window, never another object's.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_variable.h"
#include "design/design_slots.h"
#include "synth/vco.h"
#include "tests/app/studio_fixture.h"

#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct ObjectHelp : StudioFixture {};

TEST_F(ObjectHelp, EachObjectsRowsOpenItsOwnTopic) {
    StartProgram();
    CChildFrame* child = NewDesign();
    ASSERT_NE(child, nullptr);
    QELDesignContext& context = child->Document()->Context();
    HelpWindow* help = studio.Frame()->Help();
    ASSERT_NE(help, nullptr);
    struct Case {
        const char* topic;
        std::function<ELObject*()> object;
        bool listed; // the object's rows are in the list of a new design
    };
    auto slot = [&context](int s) { return [&context, s] { return context.GetObject(s); }; };
    const Case cases[] = {
        {"Transmitter", slot(kSlotTransmitter), true},
        {"Receiver", slot(kSlotReceiver), true},
        {"Output matching", slot(kSlotOutputMatching), true},
        {"Loop filter", slot(kSlotLoopFilter), true},
        {"VCO", slot(kSlotVCO), true},
        {"VCO phase noise",
         [&context]() -> ELObject* {
             auto* vco = dynamic_cast<ELO_VCO*>(context.GetObject(kSlotVCO));
             return vco ? &vco->GetPhaseNoise() : nullptr;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        ELObject* object = c.object();
        ASSERT_NE(object, nullptr);
        int helped = 0, rows = 0;
        for (const ELParameterRow& r : object->GetParameterRows()) {
            const ELVariable* parameter = r.parameter;
            if (parameter->GetHelpId() == 0) continue;
            ++helped;
            if (const EdListRow* row = parameter->GetRow()) {
                EXPECT_EQ(row->helpId, parameter->GetHelpId()) << parameter->GetName();
                ++rows;
            }
            help->OpenHelpTopic(parameter->GetHelpId());
            EXPECT_EQ(help->Browser()->documentTitle(), c.topic) << parameter->GetName();
        }
        EXPECT_GT(helped, 0);
        if (c.listed) {
            EXPECT_GT(rows, 0) << "no row in the list";
        }
    }
}

} // namespace
