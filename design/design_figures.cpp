#include "design/design_figures.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/el_double.h"
#include "core/parameters/typed_choice.h"
#include "design/design_slots.h"
#include "design/design_table.h"
#include "linksim/power_cons.h"
#include "synth/pll_report.h"

#include <algorithm>

namespace {

std::optional<double> Valid(const ReportFigure& figure) {
    return figure.valid ? std::optional<double>(figure.value) : std::nullopt;
}

void AddReportFigures(const PLLReport& report, std::vector<DesignFigure>& out) {
    auto add = [&](int id, const char* unit, std::optional<double> value) {
        out.push_back({"Report", report.FigureLabel(id), "", unit, value});
    };
    const char* errorUnit = report.m_phaseErrorUnit == PLLReport::kSeconds     ? "s"
                            : report.m_phaseErrorUnit == PLLReport::kFactor100 ? ""
                                                                               : "deg";
    add(PLLReport::kBrickWallJitterId, errorUnit, Valid(report.m_jitter));
    // The residual FM, the FM signal-to-noise ratio and the carrier-recovery
    // error are switched off in every design, and no input switches them on:
    // they are not offered as figures that could never be computed.
    for (int ch = 0; ch < 2; ++ch)
        add(PLLReport::kACPChannel1Id + ch, "dBc", Valid(report.m_channelPower[ch]));
    for (int k = 0; k < 2; ++k) {
        add(PLLReport::kFreqLock1Id + k, "s", Valid(report.m_freqLock[k]));
        add(PLLReport::kPhaseLock1Id + k, "s", Valid(report.m_phaseLock[k]));
    }
    add(PLLReport::kLockDetectId, "s", Valid(report.m_lockDetect));
    for (int k = 0; k < 3; ++k)
        add(PLLReport::kSpur1Id + k, "dBc",
            report.m_spursValid ? std::optional<double>(report.m_spurLevel[k]) : std::nullopt);
}

} // namespace

std::vector<DesignFigure> CollectDesignFigures(const QELDesignContext& context) {
    std::vector<DesignFigure> figures;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        const ELObject* object = context.GetObject(entry.slot);
        if (!object) continue;
        for (const ELParameterRow& row : object->GetParameterRows()) {
            const auto* p = dynamic_cast<const ELDouble*>(row.parameter);
            if (!p || !p->GetName() || !*p->GetName()) continue;
            const std::string caption = p->GetCaption() == p->GetName() ? std::string() : p->GetCaption();
            std::optional<double> value;
            if (!p->HasFlag(ELD_UNUSED)) value = p->Value();
            figures.push_back({entry.typeName, p->GetName(), caption, p->GetUnit(), value});
        }
        if (const auto* power = dynamic_cast<const ELOPowerCons*>(object)) {
            figures.push_back({entry.typeName, "Average Current", "", "A", power->GetBudget().average});
            figures.push_back({entry.typeName, "Battery Life", "", "s", power->GetBudget().batteryLife});
        }
        if (const auto* report = dynamic_cast<const PLLReport*>(object)) AddReportFigures(*report, figures);
    }
    return figures;
}

std::string FormatReportData(const QELDesignContext& context) {
    const auto* report = dynamic_cast<const PLLReport*>(context.GetObject(kSlotReport));
    if (!report) return {};
    std::string text;
    if (report->m_tableEnabled && report->m_tableValid) {
        struct Column {
            const char* name;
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
                if (!(row.offset > 0)) break;
                t.x.push_back(row.offset);
                t.y.push_back(row.*column.value);
                // A source that is absent is 0 in every row.
                present = present || row.*column.value != 0.0;
            }
            if (present) table.push_back(std::move(t));
        }
        if (!table.empty()) text = FormatTraceTable(table, '\t') + "\n";
    }
    std::vector<DesignFigure> figures;
    AddReportFigures(*report, figures);
    text += "Figure\tValue\tUnit\n";
    for (const DesignFigure& f : figures)
        if (f.value) text += f.name + '\t' + ShortestNumber(*f.value) + '\t' + f.unit + '\n';
    return text;
}

const DesignFigure* FindDesignFigure(const std::vector<DesignFigure>& figures, const std::string& path) {
    // The object's type name holds no dot; a figure's name may ("Rel. Level").
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos) return nullptr;
    const std::string object = path.substr(0, dot);
    const std::string name = path.substr(dot + 1);
    for (const DesignFigure& f : figures)
        if (SameDesignName(f.object, object) &&
            (SameDesignName(f.name, name) || SameDesignName(f.caption, name)))
            return &f;
    return nullptr;
}

ELVariable* FindDesignParameter(const QELDesignContext& context, const std::string& path) {
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos) return nullptr;
    const std::string object = path.substr(0, dot);
    const std::string name = path.substr(dot + 1);
    ELVariable* parameter = nullptr;
    for (ELObject* o : context.GetObjects())
        if (o && SameDesignName(o->GetName(), object))
            for (const ELParameterRow& row : o->GetParameterRows())
                if (row.parameter && (SameDesignName(row.parameter->GetName(), name) ||
                                      SameDesignName(row.parameter->GetCaption(), name)))
                    parameter = row.parameter;
    return parameter;
}

bool SameDesignName(const std::string& a, const std::string& b) {
    const std::string folded = FoldedEntry(a, true);
    return !folded.empty() && folded == FoldedEntry(b, true);
}
