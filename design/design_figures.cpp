/*
 * Gathers a design's scalar figures into DesignFigure records and finds figures and parameters by
 * "OBJECT.Name" paths. CollectDesignFigures walks the design table's slots and turns each named
 * ELDouble row of each object into a figure. It then adds the figures the power-consumption object
 * and the PLL report compute beside their rows. AddReportFigures is shared with FormatReportData,
 * which writes the report's phase-noise table and figures as tab-separated text. Every name match
 * rests on SameDesignName. On no match or several matches, ResolveDesignParameter builds a reason
 * and takes suggestions from NearestDesignParameters, which ranks names with NameDistance and
 * NearestNames.
 */
#include "design/design_figures.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/el_double.h"
#include "core/parameters/typed_choice.h"
#include "design/design_slots.h"
#include "design/design_table.h"
#include "linksim/power_cons.h"
#include "platform/format.h"
#include "synth/pll_report.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// A figure of the report: its value, off when the report does not compute
// it, else why it has none.
DesignFigure ReportValue(const PLLReport& report, int id, const char* unit, bool enabled, bool valid,
                         double value, FigureGap missing) {
    // The figure starts with no value and gap kNone, so exactly one branch below must set either
    // the gap or the value.
    DesignFigure f{"Report", report.FigureLabel(id), "", unit, std::nullopt, FigureGap::kNone, false};
    // The enabled flag is tested before the valid flag, so a figure that is switched off reads
    // kOff even when its valid flag is set. Only an enabled figure without a valid value takes the
    // caller's gap.
    if (!enabled)
        f.gap = FigureGap::kOff;
    else if (!valid)
        f.gap = missing;
    else
        f.value = value;
    return f;
}

void AddReportFigures(const PLLReport& report, std::vector<DesignFigure>& out) {
    // The report's int32 flags are passed as nonzero tests. The gap for an enabled but invalid
    // figure defaults to kNotComputed.
    auto add = [&](int id, const char* unit, std::int32_t enabled, const ReportFigure& figure,
                   FigureGap missing = FigureGap::kNotComputed) {
        out.push_back(ReportValue(report, id, unit, enabled != 0, figure.valid != 0, figure.value, missing));
    };
    // The jitter's unit follows the report's phase-error unit: kSeconds gives "s", kFactor100
    // gives no unit, and any other value falls to "deg".
    const char* errorUnit = report.m_phaseErrorUnit == PLLReport::kSeconds     ? "s"
                            : report.m_phaseErrorUnit == PLLReport::kFactor100 ? ""
                                                                               : "deg";
    add(PLLReport::kBrickWallJitterId, errorUnit, report.m_jitterEnabled, report.m_jitter);
    // The residual FM, the FM signal-to-noise ratio and the carrier-recovery
    // error are switched off in every design, and no input switches them on:
    // they are not offered as figures that could never be computed.
    for (int ch = 0; ch < 2; ++ch)
        add(PLLReport::kACPChannel1Id + ch, "dBc", report.m_channelEnabled[ch], report.m_channelPower[ch]);
    // A channel change that stepped nothing has no lock time to find.
    const FigureGap unlocked =
        report.m_noFrequencyStep ? FigureGap::kNoFrequencyStep : FigureGap::kLockNotReached;
    // The ids kFreqLock1Id + k and kPhaseLock1Id + k take the second figure as the id after the
    // first. Both kinds of lock share the same gap, chosen above.
    for (int k = 0; k < 2; ++k) {
        add(PLLReport::kFreqLock1Id + k, "s", report.m_freqLockEnabled, report.m_freqLock[k], unlocked);
        add(PLLReport::kPhaseLock1Id + k, "s", report.m_phaseLockEnabled, report.m_phaseLock[k], unlocked);
    }
    // Without a lock-detect circuit the run has no lock-detect time to find.
    add(PLLReport::kLockDetectId, "s", report.m_lockDetectEnabled && report.m_lockDetectCircuit,
        report.m_lockDetect, FigureGap::kLockNotReached);
    // All three spurs share one enabled flag and one valid flag, so they have values together or
    // lack them together.
    for (int k = 0; k < 3; ++k)
        out.push_back(ReportValue(report, PLLReport::kSpur1Id + k, "dBc", report.m_spursEnabled != 0,
                                  report.m_spursValid != 0, report.m_spurLevel[k], FigureGap::kNotComputed));
}

} // namespace

// Figures come out in the design table's order: for each present object, its rows, then its power
// figures, then its report figures. The loop at the end then strips every value that is not
// finite.
std::vector<DesignFigure> CollectDesignFigures(const QELDesignContext& context) {
    std::vector<DesignFigure> figures;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        const ELObject* object = context.GetObject(entry.slot);
        if (!object) continue;
        // The receive path of a transmitter-only design is not calculated:
        // what its calculated rows hold is no figure of this design. Its
        // inputs keep the values the file holds.
        const bool leftOut = object->IsLeftOutOfDesign();
        // Only ELDouble rows with a non-empty name become figures; rows of other parameter types
        // are skipped.
        for (const ELParameterRow& row : object->GetParameterRows()) {
            const auto* p = dynamic_cast<const ELDouble*>(row.parameter);
            if (!p || !p->GetName() || !*p->GetName()) continue;
            // A caption equal to the name is stored empty, so a lookup by caption never repeats a
            // lookup by name.
            const std::string caption = p->GetCaption() == p->GetName() ? std::string() : p->GetCaption();
            // The gap defaults to kOff, and a value replaces it only when the test below passes.
            DesignFigure f{entry.typeName, p->GetName(),    caption, p->GetUnit(),
                           std::nullopt,   FigureGap::kOff, false};
            // A row is an input exactly when WhyNotInput gives no reason.
            f.input = p->WhyNotInput().empty();
            // A row flagged ELD_UNUSED stays off even when it is an input. In a left-out object,
            // only the inputs keep their values and the calculated rows stay kOff.
            if (!p->HasFlag(ELD_UNUSED) && (f.input || !leftOut)) {
                f.value = p->Value();
                f.gap = FigureGap::kNone;
            }
            figures.push_back(std::move(f));
        }
        // A budget entry that tests false is marked kNotComputed.
        if (const auto* power = dynamic_cast<const ELOPowerCons*>(object)) {
            for (const auto& [name, unit, value] :
                 {std::tuple{"Average Current", "A", power->GetBudget().average},
                  std::tuple{"Battery Life", "s", power->GetBudget().batteryLife}})
                figures.push_back({entry.typeName, name, "", unit, value,
                                   value ? FigureGap::kNone : FigureGap::kNotComputed, false});
        }
        if (const auto* report = dynamic_cast<const PLLReport*>(object)) AddReportFigures(*report, figures);
    }
    // An infinite or NaN result is no value a limit could hold or fail.
    for (DesignFigure& f : figures)
        if (f.value && !std::isfinite(*f.value)) {
            f.value.reset();
            f.gap = FigureGap::kNotFinite;
        }
    return figures;
}

// kNone gives the empty string. kNotComputed, and any value without its own case, falls to the
// plain "not computed".
std::string FigureGapWords(FigureGap gap) {
    switch (gap) {
    case FigureGap::kNone:
        return {};
    case FigureGap::kOff:
        return "not computed: off in this design";
    case FigureGap::kLockNotReached:
        return "not computed: lock not reached or not confirmed";
    case FigureGap::kNoFrequencyStep:
        return "not computed: no frequency step";
    case FigureGap::kNotFinite:
        return "not computed: not finite";
    default:
        return "not computed";
    }
}

std::string FormatReportData(const QELDesignContext& context) {
    const auto* report = dynamic_cast<const PLLReport*>(context.GetObject(kSlotReport));
    if (!report) return {};
    std::string text;
    // The table is written only when it is both enabled and valid. Otherwise the text begins
    // directly with the figure header.
    if (report->m_tableEnabled && report->m_tableValid) {
        struct Column {
            const char* name;
            // A pointer to a member of PhaseNoiseEntry picks each column's field out of every row.
            double PhaseNoiseEntry::*value;
        };
        static const Column kColumns[] = {{"Total", &PhaseNoiseEntry::total},
                                          {"VCO", &PhaseNoiseEntry::vco},
                                          {"Ref", &PhaseNoiseEntry::reference},
                                          {"Chip", &PhaseNoiseEntry::chip},
                                          {"Filter", &PhaseNoiseEntry::loopFilter}};
        std::vector<TraceData> table;
        for (const Column& column : kColumns) {
            TraceData t{column.name, "dBc/Hz", "Offset", "Hz", {}, {}};
            bool present = false;
            // The rows end at the first offset that is not one.
            for (const PhaseNoiseEntry& row : report->m_table) {
                // The test !(offset > 0) also ends the table at a NaN offset, not only at 0 or a
                // negative offset.
                if (!(row.offset > 0)) break;
                t.x.push_back(row.offset);
                t.y.push_back(row.*column.value);
                // A source that is absent is 0 in every row.
                present = present || row.*column.value != 0.0;
            }
            // A column that is 0 in every row is dropped, and the Total column is treated the same
            // way.
            if (present) table.push_back(std::move(t));
        }
        // When no column is present, neither the table nor its blank line is written.
        if (!table.empty()) text = FormatTraceTable(table, '\t') + "\n";
    }
    std::vector<DesignFigure> figures;
    // The figures are gathered again from the report alone, so only report figures appear. Figures
    // with no value are left out rather than written with their gap.
    AddReportFigures(*report, figures);
    text += "Figure\tValue\tUnit\n";
    for (const DesignFigure& f : figures)
        if (f.value) text += f.name + '\t' + ShortestNumber(*f.value) + '\t' + f.unit + '\n';
    return text;
}

const DesignFigure* FindDesignFigure(const std::vector<DesignFigure>& figures, const std::string& path) {
    // The object's type name holds no dot; a figure's name may ("Rel. Level").
    const std::size_t dot = path.find('.');
    // A path with no dot names nothing.
    if (dot == std::string::npos) return nullptr;
    // The split is at the first dot, so "Report.Rel. Level" reads as the object "Report" and the
    // figure "Rel. Level".
    const std::string object = path.substr(0, dot);
    const std::string name = path.substr(dot + 1);
    // The first figure in list order whose object matches and whose name or caption matches wins.
    // An empty caption never matches, because SameDesignName refuses empty names.
    for (const DesignFigure& f : figures)
        if (SameDesignName(f.object, object) &&
            (SameDesignName(f.name, name) || SameDesignName(f.caption, name)))
            return &f;
    return nullptr;
}

namespace {

// How far a name lies from what was typed, both folded as SameDesignName
// folds them: 0 when one holds the other ("Range" in "Req'd Range"), else
// the letters to change, add or drop to make one the other.
std::size_t NameDistance(const std::string& typed, const std::string& name) {
    const std::string a = FoldedEntry(typed, true);
    const std::string b = FoldedEntry(name, true);
    // When either folded name is empty, the distance is the longer length plus 1. For example, ""
    // against "range" gives 6, which is never 0 and never closer than a real match.
    if (a.empty() || b.empty()) return std::max(a.size(), b.size()) + 1;
    // Containment counts as distance 0, so a typed fragment ranks with an exact match.
    if (a.find(b) != std::string::npos || b.find(a) != std::string::npos) return 0;
    // One-row edit distance: after pass i, row[j] holds the distance from the first i letters of a
    // to the first j letters of b. For example, "rnge" against "range" gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's row[j-1], the cost of a substitution, before row[j]
        // is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three terms are dropping a letter, adding a letter and substituting one, a match
            // costing nothing.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The names nearest to what was typed, each with the distance of its
// nearest form (a parameter's name or caption); none when even the
// nearest needs more than a third of the typed letters changed.
std::vector<std::string> NearestNames(const std::string& typed,
                                      const std::vector<std::pair<std::string, std::size_t>>& names) {
    // The distance allowed is a third of the folded typed length, at least 2. "Bandwidth" (9
    // letters) allows 3, and "Rnge" (4 letters) allows 2.
    const std::size_t most = std::max<std::size_t>(2, FoldedEntry(typed, true).size() / 3);
    // Starting best one past the allowance means that, when every name is farther off, best stays
    // out of reach and no name is returned.
    std::size_t best = most + 1;
    for (const auto& name : names)
        best = std::min(best, name.second);
    std::vector<std::string> nearest;
    // Every name at the best distance is kept, in input order, without duplicates and at most 8 of
    // them.
    for (const auto& name : names)
        if (name.second == best && nearest.size() < 8 &&
            std::find(nearest.begin(), nearest.end(), name.first) == nearest.end())
            nearest.push_back(name.first);
    return nearest;
}

} // namespace

std::string NearestDesignParameters(const QELDesignContext& context, const std::string& path) {
    const std::size_t dot = path.find('.');
    // A path with no dot adds nothing to the refusal.
    if (dot == std::string::npos) return {};
    const std::string object = path.substr(0, dot);
    const std::string name = path.substr(dot + 1);
    std::vector<std::pair<std::string, std::size_t>> parameters, objects;
    bool objectFound = false;
    // Every object's name is scored, to suggest an object when none matches. Parameters are scored
    // only for matching objects, and each takes the nearer of its name and caption.
    for (ELObject* o : context.GetObjects()) {
        if (!o) continue;
        objects.emplace_back(o->GetName(), NameDistance(object, o->GetName()));
        if (!SameDesignName(o->GetName(), object)) continue;
        objectFound = true;
        for (const ELParameterRow& row : o->GetParameterRows()) {
            const ELVariable* p = row.parameter;
            if (!p) continue;
            std::string shown = std::string(o->GetName()) + "." + p->GetName();
            std::size_t distance = NameDistance(name, p->GetName());
            if (!p->GetCaption().empty() && p->GetCaption() != p->GetName()) {
                shown += " (" + p->GetCaption() + ")";
                distance = std::min(distance, NameDistance(name, p->GetCaption()));
            }
            parameters.emplace_back(std::move(shown), distance);
        }
    }
    std::string words;
    // When the object exists, only parameter suggestions follow, and there may be none, giving an
    // empty string.
    if (objectFound) {
        const std::vector<std::string> nearest = NearestNames(name, parameters);
        for (std::size_t i = 0; i < nearest.size(); ++i)
            words += (i ? ", " : "; nearest: ") + nearest[i];
        return words;
    }
    words = "; the design has no object " + EchoedText(object);
    const std::vector<std::string> nearest = NearestNames(object, objects);
    for (std::size_t i = 0; i < nearest.size(); ++i)
        words += (i ? ", " : " (nearest: ") + nearest[i];
    // The closing parenthesis is added only when the opening one was written.
    return words + (nearest.empty() ? "" : ")");
}

ELVariable* ResolveDesignParameter(const QELDesignContext& context, const std::string& path,
                                   std::string& why) {
    const std::size_t dot = path.find('.');
    // Without a dot, both parts are empty. SameDesignName then matches nothing, and the reason
    // below carries no suggestions.
    const std::string object = dot == std::string::npos ? std::string() : path.substr(0, dot);
    const std::string name = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::vector<std::pair<ELVariable*, std::string>> found;
    for (ELObject* o : context.GetObjects()) {
        if (!o || !SameDesignName(o->GetName(), object)) continue;
        for (const ELParameterRow& row : o->GetParameterRows()) {
            ELVariable* p = row.parameter;
            if (!p || !(SameDesignName(p->GetName(), name) || SameDesignName(p->GetCaption(), name)))
                continue;
            std::string shown = std::string(o->GetName()) + "." + p->GetName();
            if (!p->GetCaption().empty() && p->GetCaption() != p->GetName())
                shown += " (" + p->GetCaption() + ")";
            // The same variable reached through more than one row is counted once, so it cannot
            // make the name ambiguous with itself.
            if (std::none_of(found.begin(), found.end(), [p](const auto& f) { return f.first == p; }))
                found.emplace_back(p, std::move(shown));
        }
    }
    if (found.size() == 1) return found.front().first;
    if (found.empty()) {
        why = "the design has no parameter " + EchoedText(path) + NearestDesignParameters(context, path);
        return nullptr;
    }
    // For an ambiguous name, each match is listed as "OBJECT.Name" with its caption when the
    // caption differs.
    why = EchoedText(path) + " names more than one parameter:";
    for (std::size_t i = 0; i < found.size(); ++i)
        why += (i ? ", " : " ") + found[i].second;
    return nullptr;
}

ELVariable* FindDesignParameter(const QELDesignContext& context, const std::string& path) {
    std::string why;
    return ResolveDesignParameter(context, path, why);
}

// An a that folds to empty never matches, not even an empty b.
bool SameDesignName(const std::string& a, const std::string& b) {
    const std::string folded = FoldedEntry(a, true);
    return !folded.empty() && folded == FoldedEntry(b, true);
}
