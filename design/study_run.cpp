#include "design/study_run.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/exceptions.h"
#include "core/network/recalc_manager.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/sample_draws.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_document.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "linksim/packet_format.h"
#include "linksim/specan/specan_worker.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/format.h"
#include "platform/recorders.h"
#include "platform/view_interfaces.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

// Boxes the copy would have shown: kept as the sample's messages.
class CollectingMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, Buttons, int) override {
        texts.push_back(text);
        return IdOk;
    }
    std::vector<std::string> texts;
};

bool IsAnalyserFigure(const std::string& path) {
    return SameDesignName(path.substr(0, path.find('.')), "SPEC_ANALYSER");
}

// The signals that stop a run blocked on this thread while it lives: a
// thread started meanwhile keeps them blocked.
class StopSignalsBlocked {
public:
    StopSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : kStudyStopSignals)
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_before);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t m_before;
};

// One spread drawn about a nominal value: uniform +/- amount or normal with
// sigma amount, the amount a share of the nominal value when in percent.
double Drawn(SampleDraws& draws, const StudySpread& spread, double nominal) {
    const double amount = spread.percent ? std::fabs(nominal) * spread.amount / 100.0 : spread.amount;
    switch (spread.shape) {
    case StudySpread::kUniform:
        return nominal + amount * (2.0 * draws.Uniform() - 1.0);
    case StudySpread::kNormal:
        return nominal + amount * draws.Normal();
    default:
        return nominal;
    }
}

// A draw moved onto the row's step: the nearest entry of a list, or the
// nearest whole number where the row holds whole numbers.
double OnRowStep(const ELDouble& p, double x) {
    if (p.HasFlag(ELD_CHOICES) && p.GetChoiceValues().count > 0) return p.NearestChoice(x);
    if (p.HasFlag(ELD_INTEGER)) return std::floor(x + 0.5);
    return x;
}

// The private copy and what a sample moves in it.
class StudyDesign {
public:
    explicit StudyDesign(const DesignStudy& study) : m_study(study), m_installed(&m_calls) {}
    ~StudyDesign() {
        // The design's objects withdraw what they posted while the queue is installed.
        m_doc.reset();
    }

    // Opens the copy and finds the inputs and figures; false with why.
    bool Open(const std::vector<BYTE>& bytes, std::string& why) {
        m_doc = std::make_unique<DesignDocument>(&m_box);
        m_doc->LoadBytes(bytes, "study.qel");
        m_doc->SetMessageWindow(&m_log);
        QELDesignContext& context = m_doc->Context();
        // The analyser computes only for the figures of its own.
        const bool analyser = std::any_of(m_study.figures.begin(), m_study.figures.end(), IsAnalyserFigure) ||
                              std::any_of(m_study.limits.begin(), m_study.limits.end(),
                                          [](const StudyLimit& l) { return IsAnalyserFigure(l.figure); });
        if (!analyser)
            if (auto* on =
                    dynamic_cast<ELModel*>(FindDesignParameter(context, "SPEC_ANALYSER.Spect. Analyzer")))
                on->SelectId(0);
        m_doc->OpenDesign();
        SettleDesign(m_calls, *m_doc);

        if (m_study.kind == DesignStudy::kTolerance && !HoldParts(why)) return false;
        for (StudyInput& input : m_study.inputs) {
            std::string unresolved;
            ELVariable* named = ResolveDesignParameter(context, input.path, unresolved);
            auto* p = dynamic_cast<ELDouble*>(named);
            if (!p) {
                why = unresolved.find("more than one") != std::string::npos
                          ? unresolved
                          : "The design has no numeric parameter " + EchoedText(input.path) +
                                (named ? "" : NearestDesignParameters(context, input.path)) + ".";
                return false;
            }
            // Two inputs by one parameter's name, caption or another case
            // would move it twice, the table claiming what the first says.
            if (const auto same = std::find(m_inputs.begin(), m_inputs.end(), p); same != m_inputs.end()) {
                why = "The inputs " + EchoedText(m_study.inputs[same - m_inputs.begin()].path) + " and " +
                      EchoedText(input.path) + " are one parameter: a study moves each parameter once.";
                return false;
            }
            if (std::any_of(m_parts.begin(), m_parts.end(),
                            [p](const Part& part) { return part.parameter == p; })) {
                why = "Input " + EchoedText(input.path) +
                      ": the part spreads at its tolerance with the parts; spread it either as an input or "
                      "with the parts.";
                return false;
            }
            // Its numbers written with a letter or a unit read in its unit.
            if (std::string unread; !ResolveStudyInput(input, p->GetUnit(), unread)) {
                why = "Input " + EchoedText(input.path) + ": " + unread;
                return false;
            }
            if (!CheckInput(*p, input, why)) return false;
            m_inputs.push_back(p);
            m_inputUnits.push_back(p->GetUnit());
            m_values.push_back(StudyRangeValues(input.range));
        }
        for (ELDouble* p : m_inputs)
            m_nominal.push_back(p->Value());
        if (m_study.kind == DesignStudy::kTolerance) FindSpreads(context);

        // The limits' figures are read with the study's.
        for (const StudyLimit& limit : m_study.limits)
            if (std::none_of(m_study.figures.begin(), m_study.figures.end(),
                             [&](const std::string& f) { return SameDesignName(f, limit.figure); }))
                m_study.figures.push_back(limit.figure);
        const std::vector<DesignFigure> figures = CollectDesignFigures(context);
        for (const std::string& path : m_study.figures) {
            const DesignFigure* f = FindDesignFigure(figures, path);
            if (!f) {
                why = "The design has no figure " + EchoedText(path) + ".";
                return false;
            }
            m_figureAt.push_back(static_cast<std::size_t>(f - figures.data()));
            m_units.push_back(f->unit);
        }
        for (StudyLimit& limit : m_study.limits) {
            const DesignFigure* f = FindDesignFigure(figures, limit.figure);
            std::string unread;
            if (f && !ResolveStudyLimit(limit, f->unit, unread)) {
                why = "Limit on " + EchoedText(limit.figure) + ": " + unread;
                return false;
            }
        }
        m_log.ClearLog();
        m_box.texts.clear();
        return true;
    }

    const DesignStudy& Study() const { return m_study; }
    std::vector<std::string> Names() const { return InputNames(); }
    std::vector<std::string> InputUnits() const { return InputColumnUnits(); }
    // Each input's values of a sweep, read in its unit.
    const std::vector<std::vector<double>>& SweepValues() const { return m_values; }
    const std::vector<std::string>& Units() const { return m_units; }
    const std::vector<std::string>& Notes() const { return m_notes; }

    // One sweep point: the inputs at these values, each as its row takes it
    // (a listed 33.6 on a row of whole bits is computed at 34, and the
    // table says 34).
    StudySample SweepPoint(const std::vector<double>& values) {
        StudySample sample;
        sample.inputs = values;
        BeginSample();
        for (std::size_t i = 0; i < m_inputs.size(); ++i)
            if (Apply(*m_inputs[i], m_study.inputs[i].path, values[i], sample))
                sample.inputs[i] = m_inputs[i]->Value();
        return Finish(sample);
    }

    // One board of a tolerance run, drawn in a fixed order: the inputs, the
    // loop filter's parts, then the chip's gain, current and crystal.
    StudySample Board(SampleDraws& draws) {
        StudySample sample;
        BeginSample();
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            const double x = OnRowStep(*m_inputs[i], Drawn(draws, m_study.inputs[i].spread, m_nominal[i]));
            sample.inputs.push_back(x);
            Apply(*m_inputs[i], m_study.inputs[i].path, x, sample);
        }
        for (const Part& part : m_parts) {
            const double share = part.tolerance.percent / 100.0;
            const double x = part.tolerance.shape == StudySpread::kNormal
                                 ? part.nominal * (1.0 + share / 3.0 * draws.Normal())
                                 : part.nominal * (1.0 + share * (2.0 * draws.Uniform() - 1.0));
            sample.inputs.push_back(x);
            Apply(*part.parameter, part.path, x, sample);
        }
        bool chipMoved = false;
        // A gain or current at or below zero makes no loop (a negative one
        // feeds back positively): the board is refused, not computed.
        std::vector<std::string> refusedChip;
        double gain = 0, current = 0;
        if (m_vco) {
            gain = Drawn(draws, m_study.chip.vcoGain, m_nominalGain);
            sample.inputs.push_back(gain);
            if (!(gain > 0)) refusedChip.emplace_back("VCO gain drawn at or below zero");
        }
        if (m_pll) {
            current = Drawn(draws, m_study.chip.chargePumpCurrent, m_nominalCurrent);
            if (!(current > 0)) refusedChip.emplace_back("charge pump current drawn at or below zero");
        }
        if (refusedChip.empty()) {
            if (m_vco) m_vco->SetGainSpread(gain / m_nominalGain);
            if (m_pll) m_pll->SetCurrentSpread(current / m_nominalCurrent);
            chipMoved = m_vco || m_pll;
        }
        if (m_pll) {
            // What the board runs with: the row's current (an input's draw,
            // when Icp is one) times the chip's spread.
            sample.inputs.push_back(m_pll->ChargePumpCurrentAt(current / m_nominalCurrent));
        }
        if (m_crystals > 0) {
            // Each board's crystal is off by a signed error about none; a
            // share in % is of the Stability rating, which stays the rating.
            StudySpread error = m_study.chip.crystal;
            if (error.percent) {
                error.amount = std::fabs(m_stabilityRating) * error.amount / 100.0;
                error.percent = false;
            }
            const double tx = Drawn(draws, error, 0.0);
            sample.inputs.push_back(tx);
            if (m_crystals > 1) {
                const double rx = Drawn(draws, error, 0.0);
                sample.inputs.push_back(rx);
                m_packet->SetBoardCrystalErrors(std::pair{tx, rx});
                chipMoved = true;
            }
        }
        if (!refusedChip.empty()) {
            // Its edits' passes run with the next sample's, as after a draw a row refused.
            if (!sample.refusedDraw) sample.messageId = kChipDrawRefused;
            sample.messages.insert(sample.messages.end(), refusedChip.begin(), refusedChip.end());
            sample.figures.assign(m_figureAt.size(), std::nullopt);
            return sample;
        }
        // The chip's spreads are no parameters: the whole design follows
        // them, in one full pass that also takes the edits in.
        if (chipMoved) {
            NQRecalcManager* manager = m_doc->GetRecalcManager();
            m_calls.Withdraw(manager);
            manager->RequestFullPass();
        }
        return Finish(sample);
    }

private:
    struct Part {
        ELDouble* parameter;
        std::string path;
        double nominal;
        StudyPartTolerance tolerance;
    };

    // Whether the study can move the parameter as it asks: an input in the
    // design's present mode and, for a sweep, every point a value the row
    // takes as it is (a listed value it takes as another is noted); an input
    // the mode ignores is noted once. False, with why, when it cannot.
    bool CheckInput(ELDouble& p, const StudyInput& input, std::string& why) {
        const std::string head = "Input " + EchoedText(input.path) + ": ";
        const EditValue present = EditValue::Number(p.Value());
        EditOutcome now = CheckEdit(p, present);
        if (now.kind == EditOutcome::kNotInput) {
            why = head + DescribeEdit(p, present, now);
            return false;
        }
        if (!now.ignored.empty()) {
            now.takenAs.clear();
            m_notes.push_back(head + DescribeEdit(p, present, now));
        }
        if (m_study.kind != DesignStudy::kSweep) {
            if ((p.HasFlag(ELD_CHOICES) && p.GetChoiceValues().count > 0) || p.HasFlag(ELD_INTEGER))
                m_notes.push_back(head + "each draw is moved to the nearest value the row holds (" +
                                  (p.HasFlag(ELD_INTEGER) ? "a whole number" : "an entry of its list") + ")");
            return true;
        }
        const bool listed = input.range.scale == StudyRange::kList;
        const std::vector<double> values = StudyRangeValues(input.range);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            // A listed value is quoted as it was written; a list row takes
            // the entry nearest to it, as it takes a --set value.
            const EditValue value = EditValue::ScriptNumber(
                v, listed && i < input.range.valueTexts.size() ? input.range.valueTexts[i] : std::string());
            EditOutcome o = CheckEdit(p, value);
            if (!o.Taken()) {
                why = head + DescribeEdit(p, value, o);
                return false;
            }
            if (o.takenAs.empty()) continue;
            o.ignored.clear();
            if (!listed) {
                why = head + "the range has points the row cannot take (" + DescribeEdit(p, value, o) +
                      "): list the values it holds";
                return false;
            }
            m_notes.push_back(head + DescribeEdit(p, value, o));
        }
        return true;
    }

    // Before a sample's edits: what earlier passes raised is not its own,
    // and after a sample whose pass ended in an error the whole design is
    // computed again (that pass left nodes outside the next edits stale).
    void BeginSample() {
        NQRecalcManager* manager = m_doc->GetRecalcManager();
        manager->TakePassMessages();
        if (std::exchange(m_lastFailed, false)) {
            m_calls.Withdraw(manager);
            manager->RequestFullPass();
        }
    }

    // The value typed into the row as the user's; false, with the sample
    // marked and the row's words kept, when the row refuses it.
    bool Apply(ELDouble& p, const std::string& path, double x, StudySample& sample) {
        if (p.Value() == x && p.HasFlag(ELD_USER_VALUE)) return true;
        const EditValue value = EditValue::ScriptNumber(x);
        const EditOutcome outcome = ApplyEdit(p, value);
        if (outcome.Taken()) return true;
        if (!sample.refusedDraw) sample.messageId = outcome.messageId;
        sample.refusedDraw = true;
        sample.messages.push_back(EchoedText(path) + ": " + DescribeEdit(p, value, outcome));
        return false;
    }

    StudySample& Finish(StudySample& sample) {
        // A sample the rows refused has no figures; its edits' passes run
        // with the next sample's.
        if (sample.refusedDraw) {
            sample.figures.assign(m_figureAt.size(), std::nullopt);
            return sample;
        }
        SettleDesign(m_calls, *m_doc);
        const PassOutcome passes = m_doc->GetRecalcManager()->TakePassMessages();
        auto keep = [&sample](const std::string& text) {
            if (std::find(sample.messages.begin(), sample.messages.end(), text) == sample.messages.end())
                sample.messages.push_back(text);
        };
        for (const PassMessage& m : passes.messages)
            keep(m.text);
        for (const std::string& text : m_box.texts)
            keep(text);
        m_box.texts.clear();
        m_log.ClearLog();
        // The figures of a pass that ended in an error are those of an
        // earlier sample: none is read.
        if (const PassMessage* error = passes.FirstError()) {
            sample.messageId = error->number;
            sample.figures.assign(m_figureAt.size(), std::nullopt);
            m_lastFailed = true;
            return sample;
        }
        const std::vector<DesignFigure> figures = CollectDesignFigures(m_doc->Context());
        for (std::size_t i = 0; i < m_figureAt.size(); ++i) {
            const std::size_t at = m_figureAt[i];
            sample.figures.push_back(at < figures.size() ? figures[at].value : std::nullopt);
            if (at < figures.size() &&
                (figures[at].gap == FigureGap::kNotFinite || figures[at].gap == FigureGap::kNoFrequencyStep))
                keep(m_study.figures[i] + ": " + FigureGapWords(figures[at].gap));
        }
        return sample;
    }

    // A board does not redesign its filter: the loop filter is analysed at
    // fixed parts. A design not yet built is held at the parts Tools > Build
    // would choose (its series values), on this copy only, and says so;
    // with the parts asked to spread, each spreads at its kind's tolerance.
    bool HoldParts(std::string& why) {
        QELDesignContext& context = m_doc->Context();
        auto* filter = dynamic_cast<ELO_LoopFilter*>(context.GetObject(kSlotLoopFilter));
        if (!filter) {
            if (!m_study.partTolerances) return true;
            why = "The design has no loop filter whose parts could spread.";
            return false;
        }
        const bool built = filter->Mode() == ELO_LoopFilter::kModeParts;
        if (!built) {
            filter->OnBuild();
            SettleDesign(m_calls, *m_doc);
            if (filter->Mode() != ELO_LoopFilter::kModeParts) {
                why = "The loop filter's parts cannot be held.";
                return false;
            }
        }
        const struct {
            const char* name;
            bool resistor;
        } parts[] = {{"R1", true}, {"R2", true}, {"C1", false}, {"C2", false}, {"C3", false}};
        std::string held;
        for (const auto& part : parts) {
            const std::string path = std::string("LF_CPP_3C.") + part.name;
            auto* p = dynamic_cast<ELDouble*>(FindDesignParameter(context, path));
            if (!p) continue;
            std::string value;
            FormatEngineering(value, p->GetUnit().c_str(), FE_SI_PREFIX, p->Value(), 3);
            value.erase(0, value.find_first_not_of(' '));
            held += std::string(held.empty() ? "" : ", ") + part.name + " = " + value;
            if (m_study.partTolerances)
                m_parts.push_back(
                    {p, path, p->Value(), part.resistor ? m_study.resistors : m_study.capacitors});
        }
        if (!built)
            m_notes.push_back("The loop filter is held at the parts Build would choose (" + held +
                              "); the design itself is unchanged.");
        return true;
    }

    // The chip's spreads the study asks for, about the chip's own values.
    void FindSpreads(QELDesignContext& context) {
        auto* vco = dynamic_cast<ELO_VCO*>(context.GetObject(kSlotVCO));
        auto* pll = dynamic_cast<ELO_PLL*>(context.GetObject(kSlotPLL));
        const StudyChipSpreads& chip = m_study.chip;
        if (vco && pll && chip.vcoGain.shape != StudySpread::kNone) {
            m_nominalGain = vco->SensitivityAt(pll->DesignFrequency());
            if (m_nominalGain > 0) m_vco = vco;
        }
        if (pll && chip.chargePumpCurrent.shape != StudySpread::kNone) {
            m_nominalCurrent = pll->ChargePumpCurrent();
            if (m_nominalCurrent > 0) m_pll = pll;
        }
        if (chip.crystal.shape != StudySpread::kNone) {
            // A receiver's board has a crystal of its own; a transmit-only
            // design has one board.
            if (auto* rating = dynamic_cast<ELDouble*>(FindDesignParameter(context, "CRYSTAL_OSC.Stability")))
                m_stabilityRating = rating->Value();
            m_packet = dynamic_cast<ELOPacketFormat*>(context.GetObject(kSlotPacketFormat));
            m_crystals = m_packet && !m_packet->IsDisabled() ? 2 : 1;
        }
    }

    // The names of the sample's input columns, and their units.
    std::vector<std::string> InputNames() const {
        std::vector<std::string> names;
        for (const StudyInput& input : m_study.inputs)
            names.push_back(input.path);
        for (const Part& part : m_parts)
            names.push_back(part.path);
        if (m_vco) names.emplace_back("VCO gain");
        if (m_pll) names.emplace_back("charge pump current");
        if (m_crystals > 0) names.emplace_back("transmitter crystal");
        if (m_crystals > 1) names.emplace_back("receiver crystal");
        return names;
    }
    std::vector<std::string> InputColumnUnits() const {
        std::vector<std::string> units = m_inputUnits;
        for (const Part& part : m_parts)
            units.push_back(part.parameter->GetUnit());
        if (m_vco) units.emplace_back(kChipSpreadUnits[0]);
        if (m_pll) units.emplace_back(kChipSpreadUnits[1]);
        for (int i = 0; i < m_crystals; ++i)
            units.emplace_back(kChipSpreadUnits[2]);
        return units;
    }

    DesignStudy m_study;
    DeferredCalls m_calls;
    ScopedDeferredCalls m_installed;
    CollectingMessageBox m_box;
    RecordingMessageLog m_log;
    std::unique_ptr<DesignDocument> m_doc;
    std::vector<ELDouble*> m_inputs;
    std::vector<std::string> m_inputUnits;
    std::vector<std::vector<double>> m_values; // a sweep's, per input
    std::vector<double> m_nominal;
    std::vector<Part> m_parts;
    std::vector<std::size_t> m_figureAt;
    std::vector<std::string> m_units;
    std::vector<std::string> m_notes;
    bool m_lastFailed = false;
    ELO_VCO* m_vco = nullptr;
    ELO_PLL* m_pll = nullptr;
    ELOPacketFormat* m_packet = nullptr;
    int m_crystals = 0; // the boards whose crystal errors are drawn: 0, 1 or 2
    double m_nominalGain = 0, m_nominalCurrent = 0, m_stabilityRating = 0;
};

// The samples of one run, computed by a pool of workers. Each worker owns a
// copy of the design, opened on its thread when it takes its first sample
// (the first worker's copy is the set-up, opened before any other worker
// starts), and takes sample numbers from one counter; what it finishes is
// kept by number until the caller's thread hands it on in order.
class SamplePool {
public:
    SamplePool(const std::vector<BYTE>& bytes, const DesignStudy& study, const StudyRunWatch& watch)
        : m_bytes(bytes), m_study(study), m_watch(watch), m_total(StudySampleCount(study)) {}

    StudyOutcome Run() {
        if (m_watch.workers == 1) return RunAlone();
        StudyOutcome outcome;
        outcome.study = m_study;
        outcome.total = m_total;
        m_wanted = std::clamp(m_watch.workers > 0 ? m_watch.workers : StudyWorkersOfMachine(), 1,
                              std::max(m_total, 1));
        Spawn(true);
        bool setUp = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_setUpDone || m_running == 0; });
            setUp = m_setUpDone;
            if (setUp) TakeSetUp(outcome);
        }
        try {
            if (setUp && m_watch.started && !m_watch.started(outcome)) RefuseRows();
            // A number of workers asked for starts at once; one per core as
            // the samples show what they take (SpawnWorthwhile).
            if (setUp && m_watch.workers > 0) SpawnAll();
            Deliver(outcome, setUp);
        } catch (...) {
            // What took the samples failed: the workers stop before it is said.
            Halt();
            for (std::thread& t : m_threads)
                t.join();
            throw;
        }
        for (std::thread& t : m_threads)
            t.join();
        Close(outcome);
        return outcome;
    }

private:
    // One worker asked for: the samples are computed on the calling thread,
    // with no pool to hand them over, and handed on as each is done.
    StudyOutcome RunAlone() {
        StudyOutcome outcome;
        outcome.study = m_study;
        outcome.total = m_total;
        // As on a thread of its own: no progress window, no wait cursor.
        ScopedProgressDialog noDialog(nullptr);
        ScopedWaitCursor noCursor(nullptr);
        try {
            std::unique_ptr<StudyDesign> design = Open(true, m_refusal);
            if (design) {
                TakeSetUp(outcome);
                if (m_watch.started && !m_watch.started(outcome)) RefuseRows();
                StartCounting(outcome);
                for (int number = 0; number < m_total && !Stopping(); ++number) {
                    Hand(Compute(*design, number), outcome);
                    if (m_watch.progress && !m_watch.progress(number + 1, m_total)) Halt();
                }
            }
        } catch (const std::exception& e) {
            m_refusal = e.what();
        } catch (const XMemError&) {
            m_refusal = "Out of memory.";
        }
        Close(outcome);
        return outcome;
    }

    // What the set-up found (the study as the design reads it, the inputs'
    // names and units, the figures' units, its notes) in the outcome.
    void TakeSetUp(StudyOutcome& outcome) const {
        outcome.study = m_setUp.study;
        outcome.inputNames = m_setUp.inputNames;
        outcome.inputUnits = m_setUp.inputUnits;
        outcome.figureUnits = m_setUp.figureUnits;
        outcome.setupNotes = m_setUp.setupNotes;
    }

    // Before the first sample is handed on: the yield and the figures
    // without a value start from none.
    void StartCounting(StudyOutcome& outcome) {
        if (!outcome.study.limits.empty()) m_yield.emplace(outcome.study);
        outcome.figuresMissing.assign(outcome.study.figures.size(), 0);
    }

    // The end of a run: its refusal, or what it completed, its messages
    // counted and its yield.
    void Close(StudyOutcome& outcome) {
        if (!m_refusal.empty()) {
            outcome.refusal = m_refusal;
            outcome.samples.clear();
            return;
        }
        outcome.completed = m_delivered;
        outcome.cancelled = m_delivered < m_total;
        // Most often raised first; the same count in the order of the text.
        outcome.messageCounts.assign(m_counts.begin(), m_counts.end());
        std::stable_sort(outcome.messageCounts.begin(), outcome.messageCounts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (!outcome.study.limits.empty() && m_yield) outcome.yield = m_yield->Estimate();
    }

    // The next sample in order handed on: the row given to the watch, then
    // its messages and the yield counted. A row the watch refuses (its table
    // could not take it, or was given up for a stop) stops the run before
    // it: the samples done are those the table holds.
    void Hand(StudySample&& sample, StudyOutcome& outcome) {
        if (m_rowsRefused) return;
        if (m_watch.row && !m_watch.row(sample, m_delivered)) {
            RefuseRows();
            return;
        }
        ++m_delivered;
        for (const std::string& m : sample.messages)
            ++m_counts[m];
        if (sample.refusedDraw) ++m_counts[kRefusedDrawWords];
        for (std::size_t f = 0; f < outcome.figuresMissing.size(); ++f)
            if (f >= sample.figures.size() || !sample.figures[f]) ++outcome.figuresMissing[f];
        if (m_yield) m_yield->Add(sample);
        if (m_watch.keepSamples) outcome.samples.push_back(std::move(sample));
    }
    // The watch takes no row (its table did not begin, or a row failed):
    // no further sample is done.
    void RefuseRows() {
        m_rowsRefused = true;
        Halt();
    }

    bool Stopping() const {
        return m_halt.load(std::memory_order_relaxed) ||
               (m_watch.stop && m_watch.stop->load(std::memory_order_relaxed));
    }
    void Halt() { m_halt.store(true, std::memory_order_relaxed); }

    // A worker on a thread of its own, counted as running before it starts.
    void Spawn(bool first) {
        {
            std::lock_guard lock(m_mutex);
            ++m_running;
        }
        try {
            const StopSignalsBlocked blocked;
            m_threads.emplace_back([this, first] { Work(first); });
        } catch (...) {
            std::lock_guard lock(m_mutex);
            --m_running;
            throw;
        }
    }

    // The workers asked for, all at once.
    void SpawnAll() {
        try {
            while (static_cast<int>(m_threads.size()) < m_wanted && !Stopping())
                Spawn(false);
        } catch (const std::system_error&) {
            // The system gives no more threads: the workers started go on.
        }
        m_wanted = static_cast<int>(m_threads.size());
    }

    // Further workers, as many as pay for the opening of their copies: each
    // is to compute, of the samples not yet taken, a share that takes at
    // least twice as long as the first copy took to open (a short run is
    // not slowed by copies opened for a sample or two). Asked again as
    // samples are done, since the time a sample takes is learnt as they come.
    void SpawnWorthwhile(int left, double sampleSeconds, double openSeconds) {
        if (Stopping() || left <= 0 || !(sampleSeconds > 0)) return;
        const double worth = left * sampleSeconds / (2 * std::max(openSeconds, 1e-6));
        const int wanted = static_cast<int>(std::min<double>(m_wanted, std::floor(worth)));
        try {
            while (static_cast<int>(m_threads.size()) < wanted)
                Spawn(false);
        } catch (const std::system_error&) {
            // The system gives no more threads: the workers started go on.
            m_wanted = static_cast<int>(m_threads.size());
        }
    }

    // One worker: its copy, then samples until none is left or the run stops.
    void Work(bool first) {
        std::string failure;
        try {
            std::unique_ptr<StudyDesign> design;
            if (first) design = Open(true, failure);
            while (failure.empty() && !Stopping()) {
                const int number = m_next.fetch_add(1, std::memory_order_relaxed);
                if (number >= m_total) break;
                if (!design) design = Open(false, failure);
                // A stop while the copy opened: the sample taken is not done.
                if (!design || Stopping()) break;
                const auto began = std::chrono::steady_clock::now();
                StudySample sample = Compute(*design, number);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
                std::lock_guard lock(m_mutex);
                m_finished.emplace(number, std::move(sample));
                m_sampleSeconds += took.count();
                ++m_done;
                m_news = true;
                m_changed.notify_all();
            }
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (const XMemError&) {
            failure = "Out of memory.";
        }
        std::lock_guard lock(m_mutex);
        if (!failure.empty()) {
            if (m_refusal.empty()) m_refusal = failure;
            Halt();
        }
        --m_running;
        m_changed.notify_all();
    }

    // A worker's copy; the first one's set-up is the run's.
    std::unique_ptr<StudyDesign> Open(bool first, std::string& failure) {
        const auto began = std::chrono::steady_clock::now();
        auto design = std::make_unique<StudyDesign>(m_study);
        if (!design->Open(m_bytes, failure)) {
            if (failure.empty()) failure = "The design cannot be opened.";
            return nullptr;
        }
        if (first) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
            std::lock_guard lock(m_mutex);
            m_openSeconds = took.count();
            m_setUp.study = design->Study();
            m_setUp.inputNames = design->Names();
            m_setUp.inputUnits = design->InputUnits();
            m_setUp.figureUnits = design->Units();
            m_setUp.setupNotes = design->Notes();
            m_setUpDone = true;
            m_changed.notify_all();
        }
        return design;
    }

    StudySample Compute(StudyDesign& design, int number) {
        if (m_study.kind != DesignStudy::kSweep) {
            SampleDraws draws(m_study.seed, static_cast<std::uint64_t>(number));
            return design.Board(draws);
        }
        // Row-major: the last input moves fastest.
        const std::vector<std::vector<double>>& values = design.SweepValues();
        std::vector<double> point(values.size());
        int rest = number;
        for (std::size_t k = values.size(); k-- > 0;) {
            const int n = static_cast<int>(values[k].size());
            point[k] = values[k][static_cast<std::size_t>(rest % n)];
            rest /= n;
        }
        return design.SweepPoint(point);
    }

    // On the caller's thread: hands on the samples in order as the run goes,
    // and counts their messages and the yield, until every worker ended.
    void Deliver(StudyOutcome& outcome, bool setUp) {
        StartCounting(outcome);
        std::vector<StudySample> ready;
        for (;;) {
            int done = 0;
            bool ended = false;
            double sampleSeconds = 0, openSeconds = 0;
            {
                std::unique_lock lock(m_mutex);
                // A few times a second at least, for a progress line's rate.
                m_changed.wait_for(lock, std::chrono::milliseconds(200),
                                   [this] { return m_news || m_running == 0; });
                m_news = false;
                for (auto at = m_finished.begin();
                     at != m_finished.end() && at->first == m_delivered + static_cast<int>(ready.size());
                     at = m_finished.erase(at))
                    ready.push_back(std::move(at->second));
                done = m_done;
                ended = m_running == 0;
                sampleSeconds = m_done > 0 ? m_sampleSeconds / m_done : 0;
                openSeconds = m_openSeconds;
            }
            if (setUp && !ended && static_cast<int>(m_threads.size()) < m_wanted)
                SpawnWorthwhile(m_total - m_next.load(std::memory_order_relaxed), sampleSeconds, openSeconds);
            for (StudySample& sample : ready)
                Hand(std::move(sample), outcome);
            ready.clear();
            if (m_watch.progress && !m_watch.progress(done, m_total)) Halt();
            if (ended) break;
        }
    }

    const std::vector<BYTE>& m_bytes;
    const DesignStudy& m_study;
    const StudyRunWatch& m_watch;
    const int m_total;

    std::atomic<int> m_next{0};
    std::atomic<bool> m_halt{false};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex:
    int m_running = 0;
    bool m_setUpDone = false;
    StudyOutcome m_setUp;
    std::string m_refusal;
    std::map<int, StudySample> m_finished; // done, not yet handed on
    int m_done = 0;
    bool m_news = false;
    double m_openSeconds = 0;   // the first copy's opening
    double m_sampleSeconds = 0; // the samples done, together

    // The caller's thread only:
    int m_wanted = 1; // the most workers
    std::vector<std::thread> m_threads;
    int m_delivered = 0;
    bool m_rowsRefused = false;
    std::map<std::string, int> m_counts;
    std::optional<StudyYieldCount> m_yield;
};

} // namespace

int StudyWorkersOfMachine() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string SettleDesign(DeferredCalls& calls, DesignDocument& doc) {
    calls.Flush();
    auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
    if (!analyser) return {};
    // The traces are added here, and their refresh may ask for more work.
    for (;;) {
        if (!analyser->SettleTraces()) {
            calls.Flush();
            return "The spectrum analyser's traces did not come: " + std::to_string(analyser->TracesDone()) +
                   " of " + std::to_string(analyser->TraceTarget()) +
                   " traces; the trace engine refused the next.";
        }
        if (calls.Flush() == 0) return {};
    }
}

StudyOutcome StudyRun::RunHere(const std::vector<BYTE>& designBytes, const DesignStudy& study,
                               const StudyRunWatch& watch) {
    StudyOutcome outcome;
    outcome.study = study;
    outcome.refusal = StudyProblem(study);
    if (!outcome.refusal.empty()) return outcome;
    try {
        return SamplePool(designBytes, study, watch).Run();
    } catch (const std::exception& e) {
        // No thread could be started, or what took the samples failed.
        outcome.refusal = e.what();
    } catch (const XMemError&) {
        outcome.refusal = "Out of memory.";
    }
    return outcome;
}

StudyOutcome StudyRun::RunHere(const std::vector<BYTE>& designBytes, const DesignStudy& study,
                               const std::function<bool(int done, int total)>& goOn) {
    StudyRunWatch watch;
    watch.progress = goOn;
    return RunHere(designBytes, study, watch);
}

StudyRun::StudyRun(std::vector<BYTE> designBytes, DesignStudy study, int workers)
    : m_bytes(std::move(designBytes)), m_study(std::move(study)), m_workers(workers) {
    m_total.store(StudyProblem(m_study).empty() ? StudySampleCount(m_study) : 0, std::memory_order_relaxed);
}

StudyRun::~StudyRun() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
    if (m_calls) m_calls->Withdraw(this);
}

void StudyRun::Start(std::function<void()> finishedOnUiThread) {
    if (m_thread.joinable()) return;
    m_calls = GetDeferredCalls();
    m_thread = std::thread([this, finished = std::move(finishedOnUiThread)]() mutable {
        StudyRunWatch watch;
        watch.workers = m_workers;
        watch.stop = &m_cancel;
        watch.progress = [this](int done, int total) {
            m_done.store(done, std::memory_order_relaxed);
            m_total.store(total, std::memory_order_relaxed);
            return true;
        };
        m_outcome = RunHere(m_bytes, m_study, watch);
        m_finished.store(true, std::memory_order_release);
        if (m_calls && finished) m_calls->PostFromAnyThread({this, 0}, std::move(finished));
    });
}

void StudyRun::Cancel() {
    m_cancel.store(true, std::memory_order_relaxed);
}
