// Every choice the user makes comes back when the design is opened again:
// each choice row of each design object (a choice's list, a number's list of
// choices) set to its first entry, its last and one between, and each flag a
// row stores (its check box, its alternate, unused, a library value
// overridden) set and cleared. After each round the design is settled,
// saved, opened from those bytes and settled: every row shows what the live
// row showed, and the reopened design saves the same bytes. A preset, a mode
// or a list rebuilt while a design opens must not select anything else.
//
// The rounds are grouped to keep the run short: a round sets the n-th choice
// of every object at once, on the kept design opened afresh (so that one
// row's choice, a preset's say, does not lock the rows of a later round).

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_table.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a round does to a choice: its list's first entry (a flag cleared),
// its last (a flag set), or one between (a flag turned over).
enum class Pick { kFirst, kLast, kBetween };

// One stored choice of a row: its list's entry, or one of its flags.
enum class Aspect { kEntry, kCheck, kAlternate, kUnused, kLibrary };

struct Choice {
    int slot;
    std::size_t row;
    Aspect aspect;
};

// The entries a row's list offers, as it shows them; none for a free value.
std::vector<std::string> Entries(ELVariable& p) {
    std::vector<std::string> entries;
    if (auto* source = dynamic_cast<NQStringSource*>(&p)) source->GetChoices(entries);
    return entries;
}

ELVariable* ParameterOf(DesignDocument& doc, const Choice& c) {
    ELObject* object = doc.Context().GetObject(c.slot);
    return object ? object->GetParameterRows()[c.row].parameter : nullptr;
}

bool IsSet(ELVariable& p, Aspect aspect) {
    auto* number = dynamic_cast<ELDouble*>(&p);
    auto* model = dynamic_cast<ELModel*>(&p);
    switch (aspect) {
    case Aspect::kCheck:
        return number ? number->HasFlag(ELD_CHECKED) : model->HasFlag(ELM_CHECKED);
    case Aspect::kAlternate:
        return number ? number->HasFlag(ELD_ALT_SELECTED) : model->HasFlag(ELM_ALT_SELECTED);
    case Aspect::kUnused:
        return number->HasFlag(ELD_UNUSED);
    case Aspect::kLibrary:
        return number->HasFlag(ELD_USER_ACCEPTED);
    case Aspect::kEntry:
        break;
    }
    return false;
}

// The choices each object's rows store, in row order, each row's entry first.
std::vector<std::vector<Choice>> ChoicesByObject(DesignDocument& doc) {
    std::vector<std::vector<Choice>> out;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ELObject* object = doc.Context().GetObject(entry.slot);
        if (!object) continue;
        std::vector<Choice> choices;
        const std::vector<ELParameterRow>& rows = object->GetParameterRows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].storedSince == kNotStored) continue;
            ELVariable* p = rows[r].parameter;
            if (Entries(*p).size() > 1) choices.push_back({entry.slot, r, Aspect::kEntry});
            if (auto* number = dynamic_cast<ELDouble*>(p)) {
                if (number->HasFlag(ELD_CHECK_TOGGLE)) choices.push_back({entry.slot, r, Aspect::kCheck});
                if (number->HasFlag(ELD_ALT_TOGGLE | ELD_ALT_TOGGLE2))
                    choices.push_back({entry.slot, r, Aspect::kAlternate});
                if (number->HasFlag(ELD_MAY_BE_UNUSED)) choices.push_back({entry.slot, r, Aspect::kUnused});
                if (number->HasFlag(ELD_FROM_LIBRARY)) choices.push_back({entry.slot, r, Aspect::kLibrary});
            } else if (auto* model = dynamic_cast<ELModel*>(p)) {
                if (model->HasFlag(ELM_CHECK_TOGGLE)) choices.push_back({entry.slot, r, Aspect::kCheck});
                if (model->HasFlag(ELM_ALT_TOGGLE)) choices.push_back({entry.slot, r, Aspect::kAlternate});
            }
        }
        if (!choices.empty()) out.push_back(std::move(choices));
    }
    return out;
}

// The user makes the choice as the row offers it: an entry of its list, a
// flag by its icon or menu. True when the design took it.
bool Make(ELVariable& p, const Choice& c, Pick pick) {
    if (c.aspect == Aspect::kEntry) {
        const std::vector<std::string> entries = Entries(p);
        if (entries.empty()) return false;
        const std::size_t at = pick == Pick::kFirst  ? 0
                               : pick == Pick::kLast ? entries.size() - 1
                                                     : entries.size() / 2;
        return ApplyEdit(p, EditValue::Text(entries[at])).Taken();
    }
    const bool set = IsSet(p, c.aspect);
    const bool wanted = pick == Pick::kFirst ? false : pick == Pick::kLast ? true : !set;
    if (set == wanted) return true;
    const RowAction action = c.aspect == Aspect::kCheck       ? RowAction::kToggleCheck
                             : c.aspect == Aspect::kAlternate ? RowAction::kToggleAlternate
                             : c.aspect == Aspect::kUnused    ? RowAction::kToggleUnused
                                                              : RowAction::kOverrideLibrary;
    return ApplyRowAction(p, action).Taken() && IsSet(p, c.aspect) == wanted;
}

// What a choice row shows: its text, and the flag's state.
std::string Look(DesignDocument& doc, const Choice& c) {
    ELVariable* p = ParameterOf(doc, c);
    const std::string name =
        std::string(doc.Context().GetObject(c.slot)->GetName()) + " \"" + p->RowName() + "\"";
    if (c.aspect != Aspect::kEntry) return name + (IsSet(*p, c.aspect) ? " set" : " clear");
    auto& source = dynamic_cast<NQStringSource&>(*p);
    std::string shown;
    // A nickname shown in place of the entry's name.
    if (source.GetShortText(shown)) shown = " (" + shown + ")";
    return name + " = " + source.GetText() + shown;
}

std::vector<std::string> Looks(DesignDocument& doc, const std::vector<std::vector<Choice>>& choices) {
    std::vector<std::string> out;
    for (const std::vector<Choice>& object : choices)
        for (const Choice& c : object)
            out.push_back(Look(doc, c));
    return out;
}

// The records and parameters two designs store differently.
std::string StoredDifference(const DesignDocument& a, const DesignDocument& b) {
    const DesignUndoState x = a.CaptureState();
    const DesignUndoState y = b.CaptureState();
    std::string out;
    if (x.head != y.head) out += " the settings;";
    for (std::size_t i = 0; i < x.objects.size() && i < y.objects.size(); ++i) {
        if (x.objects[i].record == y.objects[i].record) continue;
        const ELObject* object = x.objects[i].object;
        out += std::string(" ") + object->GetName() + ":";
        const std::vector<std::size_t> changed = ChangedParameters(x.objects[i], y.objects[i]);
        if (changed.empty()) out += " its own fields";
        for (std::size_t p : changed)
            out += " \"" + object->GetParameterRows()[p].parameter->RowName() + "\"";
        out += ";";
    }
    return out;
}

const char* const kPickNames[] = {"first", "last", "between"};

struct StoredChoices : ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(StoredChoices, EveryChoiceComesBackWhenTheDesignOpensAgain) {
    const std::vector<BYTE> golden = GoldenBytes(GetParam());
    ASSERT_FALSE(golden.empty());
    std::size_t rounds = 0;
    {
        OpenedDesign probe(golden);
        for (const std::vector<Choice>& object : ChoicesByObject(probe.doc))
            rounds = std::max(rounds, object.size());
    }
    ASSERT_GT(rounds, 0u);
    int made = 0;
    for (Pick pick : {Pick::kFirst, Pick::kLast, Pick::kBetween}) {
        for (std::size_t n = 0; n < rounds; ++n) {
            OpenedDesign live(golden);
            const std::vector<std::vector<Choice>> choices = ChoicesByObject(live.doc);
            std::string round = std::string(kPickNames[static_cast<int>(pick)]) + " entries:";
            for (const std::vector<Choice>& object : choices) {
                if (n >= object.size()) continue;
                ELVariable* p = ParameterOf(live.doc, object[n]);
                if (!Make(*p, object[n], pick)) continue;
                ++made;
                round += " " + Look(live.doc, object[n]) + ";";
            }
            SettleDesign(live.calls, live.doc);
            SCOPED_TRACE(round);
            const std::vector<BYTE> saved = live.doc.StoreBytes();
            OpenedDesign again(saved);
            // Every choice row, set in this round or not, shows what the live one shows.
            const std::vector<std::string> shown = Looks(live.doc, choices);
            const std::vector<std::string> reopened = Looks(again.doc, choices);
            for (std::size_t i = 0; i < shown.size(); ++i)
                EXPECT_EQ(reopened[i], shown[i]) << "opened again, the row shows another entry";
            EXPECT_TRUE(again.doc.StoreBytes() == saved)
                << "save, open and save again gives other bytes:" << StoredDifference(again.doc, live.doc);
        }
    }
    // Each round made some choice: the table is not empty for want of rows.
    EXPECT_GT(made, static_cast<int>(rounds));
}

// One suite per design: each runs as a test process of its own.
INSTANTIATE_TEST_SUITE_P(TemplateDefault, StoredChoices, ::testing::Values("template_default.qel"));
INSTANTIATE_TEST_SUITE_P(Template433IsmTransceiver, StoredChoices,
                         ::testing::Values("template_433_ism_transceiver.qel"));
INSTANTIATE_TEST_SUITE_P(Template868SrdTransmitter, StoredChoices,
                         ::testing::Values("template_868_srd_transmitter.qel"));
INSTANTIATE_TEST_SUITE_P(AnalyserPresetAndMask, StoredChoices,
                         ::testing::Values("analyser_preset_and_mask.qel"));
