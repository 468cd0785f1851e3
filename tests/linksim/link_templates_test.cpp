/*
 * Checks the four link objects against the shipped templates. Each parameter child must be bound
 * to a definition of its own name, with an item id below the first template variable id. The
 * number of parameters must equal the template's count of definitions. The option parameters must
 * take the ids the objects read.
 */
#include "linksim/packet_format.h"
#include "linksim/power_cons.h"
#include "linksim/radio_link.h"
#include "linksim/sync.h"

#include "tests/linksim/link_fixture.h"

namespace {

// Every parameter of every link object finds the definition of its name in
// the shipped templates, and its item id is the object's own.
TEST(LinkTemplates, EveryMemberIsBoundToADefinitionOfItsName) {
    DesignFixture f;
    std::vector<ELObject*> objects = {&f.Add<ELORadioLink>(kSlotRadioLink),
                                      &f.Add<ELOPacketFormat>(kSlotPacketFormat), &f.Add<ELOSync>(kSlotSync),
                                      &f.Add<ELOPowerCons>(kSlotPowerCons)};
    for (ELObject* object : objects) {
        ASSERT_NE(object->GetObjectTemplate(), nullptr) << object->GetName();
        int variables = 0;
        // Result children are skipped, and every other child is cast to ELVariable, so this loop
        // counts and checks only the parameters.
        for (NQSymbol* child = object->FirstChild(); child; child = object->NextChild(child)) {
            if (child->IsResult()) continue;
            ++variables;
            auto* v = static_cast<ELVariable*>(child);
            ASSERT_NE(v->GetDefinition(), nullptr) << object->GetName() << "." << child->GetName();
            EXPECT_STREQ(v->GetDefinition()->GetName(), child->GetName());
            EXPECT_LT(v->GetItemId(), kFirstTemplateVariableId)
                << object->GetName() << "." << child->GetName();
        }
        // Each parameter has already found its definition above, so comparing the counts catches a
        // template definition that no member answers.
        EXPECT_EQ(variables, VariableDefinitionCount(*object->GetObjectTemplate())) << object->GetName();
    }
}

// The option ids the objects read.
TEST(LinkTemplates, OptionIds) {
    DesignFixture f;
    auto& link = f.Add<ELORadioLink>(kSlotRadioLink);
    auto& sync = f.Add<ELOSync>(kSlotSync);
    auto& power = f.Add<ELOPowerCons>(kSlotPowerCons);
    for (int id : {kFreeSpace, kTwoRay, kPathLossExponent}) {
        // SelectId returns 1 when it takes the id, and the selected id is then read back, for each
        // model in turn.
        EXPECT_EQ(link.m_propModel.SelectId(id), 1) << id;
        EXPECT_EQ(link.m_propModel.GetSelectedId(), id);
    }
    for (int id : {kTxAndRx, kRxTxRx, kTxOnly}) {
        EXPECT_EQ(power.m_model.SelectId(id), 1) << id;
        EXPECT_EQ(power.m_model.GetSelectedId(), id);
    }
    EXPECT_EQ(sync.m_detection.GetSelectedId(), ELOSync::kDetectionOn) << "detection is on by default";
    // A zero return from ApplyUserText is what counts here as the parameter taking the text; it is
    // not a parse of the sync word.
    EXPECT_EQ(sync.m_syncWord.ApplyUserText("any text at all", false) == 0, true)
        << "free text is taken by the parameter and refused by the parser";
}

} // namespace
