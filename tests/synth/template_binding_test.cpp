/*
 * Checks that the crystal oscillator, PLL, lock detect and channel frequency objects each bind
 * every child parameter to a template definition of the same name. It also checks that each object
 * has exactly as many children as its template defines variables. Each object must have a template
 * before its children are walked.
 */
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/pll.h"

#include "tests/common/design_fixture.h"

namespace {

// Every parameter of every synthesizer object finds the definition of its
// name in the shipped templates, so no variable is created in its place.
TEST(TemplateBinding, EveryMemberIsBoundToADefinitionOfItsName) {
    DesignFixture f;
    std::vector<ELObject*> objects = {&f.Add<ELOCrystalOsc>(kSlotCrystal), &f.Add<ELO_PLL>(kSlotPLL),
                                      &f.Add<ELO_LockDetect>(kSlotLockDetect),
                                      &f.Add<ELOFrequency>(kSlotFrequency, false)};
    for (ELObject* object : objects) {
        ASSERT_NE(object->GetObjectTemplate(), nullptr) << object->GetName();
        int children = 0;
        // children is counted in the loop's increment, so it ends equal to the number of children
        // visited.
        for (NQSymbol* child = object->FirstChild(); child; child = object->NextChild(child), ++children) {
            auto* v = static_cast<ELVariable*>(child);
            ASSERT_NE(v->GetDefinition(), nullptr) << object->GetName() << "." << child->GetName();
            EXPECT_STREQ(v->GetDefinition()->GetName(), child->GetName());
            EXPECT_LT(v->GetItemId(), kFirstTemplateVariableId)
                << object->GetName() << "." << child->GetName();
        }
        // Matching the template's definition count shows no parameter is missing and none was
        // added.
        EXPECT_EQ(children, VariableDefinitionCount(*object->GetObjectTemplate())) << object->GetName();
    }
}

} // namespace
