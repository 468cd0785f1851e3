/*
 * Adds a transmitter, a receiver and an output matching to a design fixture and checks each child
 * parameter of each one against three things: a per-object table of names and item ids, a template
 * definition of the same name, and the template's count of variable definitions. A second test
 * checks that the receiver's three register option lists number their options 0 to n-1 and that
 * the alternating data pattern selects option id 1.
 */
#include "linksim/output_matching.h"
#include "linksim/receiver.h"
#include "linksim/transmitter.h"

#include "tests/common/design_fixture.h"

#include <algorithm>
#include <string>

namespace {

// Every parameter of the radio objects finds the definition of its name in
// the shipped templates, so no variable is created in its place, and keeps
// the item id its object numbers it with.
TEST(RadioTemplateBinding, EveryMemberIsBoundWithItsItemId) {
    DesignFixture f;
    auto& tx = f.Add<ELOTransmitter>(kSlotTransmitter);
    auto& rx = f.Add<ELOReceiver>(kSlotReceiver);
    auto& matching = f.Add<ELO_OutputMatching>(kSlotOutputMatching);
    // Entries are looked up by name, so a table's order need not follow the child order. "Antenna
    // Gain" and "Filter Loss" carry different ids in the transmitter and the receiver, so each
    // object keeps a table of its own.
    const std::vector<std::pair<ELObject*, std::vector<std::pair<const char*, int>>>> objects = {
        {&tx,
         {{"PA Level", 1},
          {"PA Level(Low)", 4},
          {"Antenna Gain", 2},
          {"Filter Loss", 3},
          {"Data Pattern", 5}}},
        {&rx,
         {{"Receiver", 13},
          {"Antenna Gain", 1},
          {"Filter Loss", 2},
          {"IF Frequency", 3},
          {"IF Bandwidth", 4},
          {"Rx Mode", 5},
          {"LNA Mode", 6},
          {"LNA Gain", 7},
          {"Mixer Linearity", 8},
          {"Sensitivity", 9},
          {"Input IP3", 10},
          {"Rx Current", 11},
          {"Demodulator", 12}}},
        {&matching,
         {{"Type", 0},
          {"L31", 1},
          {"L32", 2},
          {"L33", 3},
          {"L34", 4},
          {"C31", 5},
          {"C32", 6},
          {"C33", 7},
          {"C34", 8},
          {"C35", 9},
          {"C36", 10}}},
    };
    for (const auto& [object, members] : objects) {
        ASSERT_NE(object->GetObjectTemplate(), nullptr) << object->GetName();
        std::size_t k = 0;
        // k counts the children so that, after the loop, a missing parameter shows as a count
        // below the table size and a surplus one as a count above the template's definitions.
        for (NQSymbol* child = object->FirstChild(); child; child = object->NextChild(child), ++k) {
            auto* v = static_cast<ELVariable*>(child);
            const auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) {
                return std::string(m.first) == child->GetName();
            });
            ASSERT_NE(it, members.end()) << object->GetName() << "." << child->GetName();
            EXPECT_EQ(v->GetItemId(), it->second) << child->GetName();
            ASSERT_NE(v->GetDefinition(), nullptr) << object->GetName() << "." << child->GetName();
            EXPECT_STREQ(v->GetDefinition()->GetName(), child->GetName());
        }
        EXPECT_EQ(k, members.size()) << object->GetName();
        EXPECT_EQ(static_cast<int>(k), VariableDefinitionCount(*object->GetObjectTemplate()))
            << object->GetName();
    }
}

// The option ids written to the hand-off are the register values, and the
// receiver's mode rows select them by index.
TEST(RadioTemplateBinding, RegisterOptionIdsEqualTheirIndices) {
    DesignFixture f;
    auto& rx = f.Add<ELOReceiver>(kSlotReceiver);
    for (auto [model, count] : {std::pair{&rx.m_lnaMode, 2}, {&rx.m_lnaGain, 4}, {&rx.m_mixerLinearity, 2}}) {
        // The size is asserted first, so the indexing below stays within the 2, 4 and 2 options.
        ASSERT_EQ(model->GetOptionsVector().count, count) << model->GetName();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(model->GetOptionsVector()[i].id, i) << model->GetName();
    }
    auto& tx = f.Add<ELOTransmitter>(kSlotTransmitter);
    EXPECT_EQ(tx.m_dataPattern.SelectId(ELOTransmitter::kAlternatingPattern), 1);
}

} // namespace
