#pragma once
// A loop-gain design object for plot tests: gain in dB over a decade sweep
// 100 Hz to 10 MHz with companion curves (phase on the second Y axis), a
// workbook that the sheets report to, and a sheet host whose selection the
// plot's marker commands rebuild as the canvas view does.

#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "tests/views/drawing/sheet_host_helpers.h"
#include "views/drawing/worksheet.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct CompanionSpec {
    const char* name;
    const char* yLabel;
    int y2;
};

class LoopOwner : public NQResultsSource {
public:
    LoopOwner(NQWorkbookDocObject* member, int points, const std::vector<CompanionSpec>& companions,
              const char* name = "LOOP")
        : NQResultsSource(member, name) {
        gain = new NQRealResult(0, "LoopGain", this, -1);
        auto* range = new NQLogarithmicRange(100, 1e7, 0);
        range->Init(100, 1e7, points, 0);
        gain->SetRange(range);
        gain->m_xLabel = "Frequency";
        gain->m_xUnit = "Hz";
        gain->m_yLabel = "Gain";
        gain->m_yUnit = "dB";
        gain->m_label = "Open Loop Gain and Phase";
        gain->m_secondLabel = "Gain";
        gain->m_displayFlags |= kPlotXLogarithmic;
        AddChild(gain);
        int i = 1;
        for (const CompanionSpec& spec : companions) {
            auto* c = new NQRealResult(i++, spec.name, this, 0);
            c->m_yLabel = spec.yLabel;
            c->m_yUnit = "deg";
            c->m_secondLabel = spec.name;
            c->m_y2Axis = spec.y2;
            gain->AddCompanion(c);
            this->companions.push_back(c);
        }
    }

    int ComputeResult(NQResult* result, int) override {
        if (!ready || result != gain) return 0;
        const NQRange* range = gain->GetRange();
        const int n = range->GetCount();
        gain->m_values.dimension(n);
        for (int i = 0; i < n; ++i) {
            const double l = std::log10(range->ValueAt(i));
            gain->m_values[i] = yScale * (80 - 40 * (l - 2));
        }
        for (std::size_t k = 0; k < companions.size(); ++k) {
            NQRealResult* c = companions[k];
            c->m_values.dimension(n);
            for (int i = 0; i < n; ++i) {
                const double l = std::log10(range->ValueAt(i));
                c->m_values[i] = -180 + 60 * std::exp(-(l - 4.5) * (l - 4.5)) - 10.0 * static_cast<double>(k);
            }
            c->m_state = 1;
        }
        return 1;
    }

    bool ready = false;
    double yScale = 1;
    NQRealResult* gain = nullptr;
    std::vector<NQRealResult*> companions;
};

class TestWorkbook : public ISheetWorkbook {
public:
    TestWorkbook() : doc(std::make_unique<CNQWorkbookDoc>()) {}
    bool IsDeferredInitPending() const override { return pending; }
    NQResult* FindResultPath(const std::string& path) override {
        return doc->FindResultPath(path.c_str(), nullptr);
    }
    // A design object on the workbook; computes at once when ready.
    LoopOwner* AddLoop(int points, const std::vector<CompanionSpec>& companions, bool ready = true,
                       const char* name = "LOOP") {
        auto* owner = new LoopOwner(doc.get(), points, companions, name);
        doc->AddChild(owner);
        if (ready) Compute(owner);
        return owner;
    }
    static void Compute(LoopOwner* owner) {
        owner->ready = true;
        owner->MarkChanged(1);
    }

    std::unique_ptr<CNQWorkbookDoc> doc;
    bool pending = false;
};

// The canvas view's part in the marker commands: the selection edit ends
// (kept) and the object is selected afresh.
class PlotSheetHost : public SheetHost {
public:
    explicit PlotSheetHost(TestWorkbook* workbook, int zoom = 100) : SheetHost(zoom) {
        sheet.SetWorkbook(workbook);
    }
    void EndSelectionEdit() override { selection.End(NQSelection::kApply); }
    void SelectSingleObject(DrawObject* object) override {
        selection.End(NQSelection::kApply);
        selection.Select({object});
    }
};
