/*
 * A property page that edits one axis scale record. OnInitDialog copies the record into seven
 * numeric fields and their option buttons, the handlers keep the fields consistent as the user
 * types or spins, and OnKillActive writes them back once Validate passes. Start/Stop and
 * Centre/Span are two views of one range, and the record holds whichever pair is active. Recompute
 * derives the other pair, and for a linear axis it also derives the step from a division count or
 * the count from a step. Logarithmic mode disables centre, span, step and divisions and enables
 * only minor tics. Every widget signal runs its handler inside GuardEvent.
 */
#include "views/plot/axis_scale_page.h"

#include "core/numbers/eng_numbers.h"
#include "core/ui/dialog_fields.h"
#include "core/ui/event_guard.h"
#include "core/ui/in_place_editors.h"
#include "views/plot/spin_arrows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Spin control ids in field order: Start, Stop, Centre, Span, Step, Divisions, Minor tics; entry i
// goes with m_edits[i].
constexpr int kSpinOfItem[] = {AxisScalePPage::IDC_SPIN_START,     AxisScalePPage::IDC_SPIN_STOP,
                               AxisScalePPage::IDC_SPIN_CENTRE,    AxisScalePPage::IDC_SPIN_SPAN,
                               AxisScalePPage::IDC_SPIN_STEP,      AxisScalePPage::IDC_SPIN_DIVISIONS,
                               AxisScalePPage::IDC_SPIN_MINOR_TICS};

constexpr const char* kLogEntryRefused = "Must select Start/Stop and have Stop > Start > 0 to enter Log mode";

// A NaN fails both comparisons and so is out of range.
bool InDivisionRange(double n) {
    return n >= 1 && n <= RectPlotAxis::kMaxDivisions;
}

// The next power of ten above or below a value (its magnitude).
double NextDecade(double v, bool up) {
    // The tiny addend keeps log10 finite at zero, and the 1.01 margin moves an exact decade a full
    // step. For example, 100 goes up to 1000 and down to 10, while 250 goes up to 1000 and down to
    // 100. The sign is dropped, so the result is always positive.
    const double c = std::log10(std::fabs(v) + 1e-300);
    return std::pow(10.0, up ? std::floor(c + 1.01) : std::ceil(c - 1.01));
}

// The next whole multiple of the unit above or below a value.
double NextMultiple(double v, double unit, bool up) {
    // For example, with a unit of 10, 25 goes up to 30 and down to 20, and 30 goes up to 40 and
    // down to 20. A value within 1 % of a unit below a multiple skips that multiple: 29.95 goes up
    // to 40.
    return (up ? std::floor(v / unit + 1.01) : std::ceil(v / unit - 1.01)) * unit;
}

} // namespace

AxisScalePPage::AxisScalePPage(QWidget* parent, IMessageBox* box) : QWidget(parent), m_box(box) {
    // The three groups make Start/Stop vs Centre/Span, Linear vs Logarithmic and per-division vs
    // by-count mutually exclusive; the ids are the ones Button maps back.
    auto* rangeGroup = new QButtonGroup(this);
    auto* scaleGroup = new QButtonGroup(this);
    auto* divisionGroup = new QButtonGroup(this);
    m_startStop = new QRadioButton("Start / Stop", this);
    m_centreSpan = new QRadioButton("Centre / Span", this);
    m_linear = new QRadioButton("Linear Scale", this);
    m_log = new QRadioButton("Logarithmic Scale", this);
    m_perDivision = new QRadioButton("Scale / Division", this);
    m_byCount = new QRadioButton("Number of Divisions", this);
    rangeGroup->addButton(m_startStop, IDC_START_STOP);
    rangeGroup->addButton(m_centreSpan, IDC_CENTRE_SPAN);
    scaleGroup->addButton(m_linear, IDC_LINEAR);
    scaleGroup->addButton(m_log, IDC_LOGARITHMIC);
    divisionGroup->addButton(m_perDivision, IDC_SCALE_PER_DIVISION);
    divisionGroup->addButton(m_byCount, IDC_NUMBER_OF_DIVISIONS);
    m_autoscale = new QCheckBox("Autoscale on new data", this);
    m_engMultipliers = new QCheckBox("Eng Multipliers (k, M, G etc)", this);

    const char* labels[] = {
        "Start", "Stop", "Centre", "Span", "Scale / Division", "Divisions", "Minor Tics / Decade (0,3 or 9)"};
    // The edits are not bound to values here; OnInitDialog attaches them once a record is there.
    for (int i = 0; i < kItemCount; ++i) {
        m_edits[i] = new ELDblEdit(this);
        m_spins[i] = new SpinArrows(this, kSpinOfItem[i]);
        // Each spin reports its own control id, which OnSpin switches on.
        connect(m_spins[i], &SpinArrows::Stepped, this,
                [this](int id, bool up) { GuardEvent(nullptr, nullptr, [&] { OnSpin(id, up); }); });
    }

    // `item` is the array index, so the label, edit and spin of one field share a row.
    auto field = [&](QGridLayout* grid, int row, int item) {
        grid->addWidget(new QLabel(labels[item], this), row, 0);
        grid->addWidget(m_edits[item], row, 1);
        grid->addWidget(m_spins[item], row, 2);
    };
    auto* range = new QGroupBox(this);
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(m_startStop, 0, 0, 1, 3);
    field(rangeGrid, 1, 0);
    field(rangeGrid, 2, 1);
    rangeGrid->addWidget(m_centreSpan, 3, 0, 1, 3);
    field(rangeGrid, 4, 2);
    field(rangeGrid, 5, 3);
    auto* scale = new QGroupBox(this);
    auto* scaleGrid = new QGridLayout(scale);
    scaleGrid->addWidget(m_linear, 0, 0, 1, 3);
    scaleGrid->addWidget(m_perDivision, 1, 0, 1, 3);
    field(scaleGrid, 2, 4);
    scaleGrid->addWidget(m_byCount, 3, 0, 1, 3);
    field(scaleGrid, 4, 5);
    scaleGrid->addWidget(m_log, 5, 0, 1, 3);
    field(scaleGrid, 6, 6);
    auto* layout = new QGridLayout(this);
    layout->addWidget(range, 0, 0);
    layout->addWidget(scale, 0, 1);
    layout->addWidget(m_autoscale, 1, 0);
    layout->addWidget(m_engMultipliers, 1, 1);

    // Wraps a member handler so that every button or check click runs inside GuardEvent.
    auto guarded = [this](void (AxisScalePPage::*handler)()) {
        return [this, handler] { GuardEvent(nullptr, nullptr, [&] { (this->*handler)(); }); };
    };
    connect(m_startStop, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnStartStop));
    connect(m_centreSpan, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnCentreSpan));
    connect(m_linear, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnLinear));
    connect(m_log, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnLogarithmic));
    connect(m_perDivision, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnScalePerDivision));
    connect(m_byCount, &QRadioButton::clicked, this, guarded(&AxisScalePPage::OnNumberOfDivisions));
    connect(m_autoscale, &QCheckBox::clicked, this, guarded(&AxisScalePPage::OnAutoscale));
    connect(m_engMultipliers, &QCheckBox::clicked, this, guarded(&AxisScalePPage::OnEngMultipliers));
}

AxisScalePPage::~AxisScalePPage() {
    for (int i = 0; i < kItemCount; ++i)
        m_values[i].DetachView(m_edits[i]);
}

// Linear search; null for an id that no spin has.
SpinArrows* AxisScalePPage::Spin(int controlId) const {
    for (SpinArrows* s : m_spins)
        if (s->ControlId() == controlId) return s;
    return nullptr;
}

QRadioButton* AxisScalePPage::Button(int controlId) const {
    switch (controlId) {
    case IDC_START_STOP:
        return m_startStop;
    case IDC_CENTRE_SPAN:
        return m_centreSpan;
    case IDC_LINEAR:
        return m_linear;
    case IDC_LOGARITHMIC:
        return m_log;
    case IDC_SCALE_PER_DIVISION:
        return m_perDivision;
    case IDC_NUMBER_OF_DIVISIONS:
        return m_byCount;
    default:
        return nullptr;
    }
}

QCheckBox* AxisScalePPage::Check(int controlId) const {
    return controlId == IDC_AUTOSCALE         ? m_autoscale
           : controlId == IDC_ENG_MULTIPLIERS ? m_engMultipliers
                                              : nullptr;
}

bool AxisScalePPage::InCentreMode() const {
    return m_centreSpan->isChecked();
}

bool AxisScalePPage::ByCount() const {
    return m_byCount->isChecked();
}

// ------------------------------------------------------------------ set-up

void AxisScalePPage::OnInitDialog() {
    // Without a record the values stay unbound and the buttons unset.
    if (!m_record) return;
    AxisScale& r = *m_record;
    // The record is normalised before its fields are read.
    r.Normalize();
    // Taken from the record when the page opens: the Start, Stop and Centre spins move in
    // multiples of this value, not of the step field as later edited.
    m_spinUnit = r.m_step;
    const unsigned flags =
        r.m_engMultipliers ? (ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS) : ELD_SMART_EXPONENTS;
    const char* unit = r.m_unit.c_str();
    // The record keeps either start/stop or centre/span in m_start/m_stop. For example, centre
    // mode with 50 and 20 gives start 40 and stop 60; start 10 and stop 30 give centre 20 and span
    // 20.
    double start = r.m_start, stop = r.m_stop, centre = r.m_start, span = r.m_stop;
    if (r.m_centreMode) {
        start = centre - span / 2;
        stop = centre + span / 2;
    } else {
        centre = (start + stop) / 2;
        span = std::fabs(stop - start);
    }
    Value(kStart).Init("", this, kStart, flags, start, unit);
    Value(kStop).Init("", this, kStop, flags, stop, unit);
    Value(kCentre).Init("", this, kCentre, flags, centre, unit);
    Value(kSpan).Init("", this, kSpan, flags, span, unit);
    Value(kStep).Init("", this, kStep, flags, r.m_step, unit);
    // Counts are integers without a unit.
    Value(kDivisions).Init("", this, kDivisions, ELD_INTEGER, r.m_divisions, "");
    Value(kMinorTics).Init("", this, kMinorTics, ELD_INTEGER, r.m_minorPerDecade, "");
    for (int i = 0; i < kItemCount; ++i)
        m_values[i].AttachView(m_edits[i]);

    // The option buttons and checks from the record.
    (r.m_centreMode ? m_centreSpan : m_startStop)->setChecked(true);
    (r.m_logarithmic ? m_log : m_linear)->setChecked(true);
    (r.m_divisionsByCount ? m_byCount : m_perDivision)->setChecked(true);
    m_autoscale->setChecked(r.m_autoscale != 0);
    m_engMultipliers->setChecked(r.m_engMultipliers != 0);

    // The buttons are set first because these handlers read them. OnLogarithmic may refuse a
    // record whose range does not suit log mode; it then shows the message and queues the switch
    // to linear. The range handler then fixes which pair is editable.
    if (r.m_logarithmic)
        OnLogarithmic();
    else
        OnLinear();
    if (r.m_centreMode)
        OnCentreSpan();
    else
        OnStartStop();
}

void AxisScalePPage::SetNumber(Item item, double x) {
    Value(item).SetValue(x, true);
}

// Disabling greys both the edit and its spin; the widget arrays are indexed by item minus one.
void AxisScalePPage::EnableField(Item item, bool enabled) {
    m_edits[item - 1]->setEnabled(enabled);
    m_spins[item - 1]->setEnabled(enabled);
}

// Read-only keeps the value visible but blocks typing, and the spin is disabled with it.
void AxisScalePPage::SetFieldEditable(Item item, bool editable) {
    m_edits[item - 1]->setReadOnly(!editable);
    m_spins[item - 1]->setEnabled(editable);
}

// --------------------------------------------------------------- handlers

void AxisScalePPage::ShowRangeMode(bool centreMode) {
    SetFieldEditable(kStart, !centreMode);
    SetFieldEditable(kStop, !centreMode);
    SetFieldEditable(kCentre, centreMode);
    SetFieldEditable(kSpan, centreMode);
}

void AxisScalePPage::OnStartStop() {
    // The start/stop pair is rebuilt from centre/span before the mode changes; for example, centre
    // 50 and span 20 give 40 and 60.
    SetNumber(kStart, Number(kCentre) - Number(kSpan) / 2);
    SetNumber(kStop, Number(kCentre) + Number(kSpan) / 2);
    ShowRangeMode(false);
}

void AxisScalePPage::OnCentreSpan() {
    SetNumber(kCentre, (Number(kStart) + Number(kStop)) / 2);
    // fabs keeps the span positive when start lies above stop.
    SetNumber(kSpan, std::fabs(Number(kStop) - Number(kStart)));
    ShowRangeMode(true);
}

void AxisScalePPage::OnScalePerDivision() {
    SetFieldEditable(kStep, true);
    SetFieldEditable(kDivisions, false);
}

void AxisScalePPage::OnNumberOfDivisions() {
    SetFieldEditable(kStep, false);
    SetFieldEditable(kDivisions, true);
}

void AxisScalePPage::OnLinear() {
    m_logarithmic = 0;
    // Also called directly, as from OnInitDialog, so the button is checked here and not only by a
    // click.
    m_linear->setChecked(true);
    m_centreSpan->setEnabled(true);
    EnableField(kCentre, true);
    EnableField(kSpan, true);
    m_perDivision->setEnabled(true);
    m_byCount->setEnabled(true);
    EnableField(kStep, true);
    EnableField(kDivisions, true);
    // Minor tics per decade apply only to a log axis.
    EnableField(kMinorTics, false);
    // Enabling left every field editable: the current choices decide again.
    ShowRangeMode(InCentreMode());
    if (ByCount())
        OnNumberOfDivisions();
    else
        OnScalePerDivision();
}

void AxisScalePPage::OnLogarithmic() {
    // Log mode needs Start/Stop mode with Stop > Start > 0; a NaN fails the test.
    if (InCentreMode() || !(Number(kStop) > Number(kStart) && Number(kStart) > 0)) {
        Refuse(kLogEntryRefused);
        // The click is still being handled: the fall-back to linear comes after it.
        QMetaObject::invokeMethod(
            this, [this] { m_linear->click(); }, Qt::QueuedConnection);
        return;
    }
    m_logarithmic = 1;
    m_log->setChecked(true);
    // Centre/Span cannot be chosen while the axis is logarithmic, which is why entering log mode
    // is refused in centre mode.
    m_centreSpan->setEnabled(false);
    EnableField(kCentre, false);
    EnableField(kSpan, false);
    m_perDivision->setEnabled(false);
    m_byCount->setEnabled(false);
    EnableField(kStep, false);
    EnableField(kDivisions, false);
    EnableField(kMinorTics, true);
}

void AxisScalePPage::OnAutoscale() {
    if (m_record) m_record->m_autoscale = m_autoscale->isChecked() ? 1 : 0;
}

void AxisScalePPage::OnEngMultipliers() {
    const bool on = m_engMultipliers->isChecked();
    if (m_record) m_record->m_engMultipliers = on ? 1 : 0;
    for (Item item : {kStart, kStop, kCentre, kSpan, kStep})
        Value(item).SetEngMultipliers(on);
}

// ------------------------------------------------------------ checks and sums

bool AxisScalePPage::Refuse(const char* text) {
    ShowPlainMessage(m_box, this, text);
    return false;
}

// Returns 0 when the value is refused (Refuse yields false) or the item is unknown, and 1
// otherwise. An accepted range, step or divisions value triggers Recompute; minor tics feed
// nothing else, so they return early. A centre value is never refused.
int AxisScalePPage::OnUpdate(int item) {
    switch (item) {
    case kStart:
        if (IsLog() && !(Number(kStart) > 0)) return Refuse("Start must be > 0 in Log mode");
        break;
    case kStop:
        if (IsLog() && !(Number(kStop) > 0)) return Refuse("Stop must be > 0 in Log mode");
        break;
    case kCentre:
        break;
    case kSpan:
        if (!(Number(kSpan) > 0)) return Refuse("Span must be > 0");
        break;
    case kStep:
        if (!(Number(kStep) > 0)) return Refuse("Scale / Division must be > 0");
        break;
    case kDivisions:
        if (!InDivisionRange(Number(kDivisions)))
            return Refuse("Number of divisions must be between 1 and 50");
        break;
    case kMinorTics: {
        const double m = Number(kMinorTics);
        if (m != 0 && m != 3 && m != 9) return Refuse("Minor tics per decade must be 0, 3 or 9");
        return 1;
    }
    default:
        return 0;
    }
    Recompute();
    return 1;
}

void AxisScalePPage::Recompute() {
    // Any recomputed range turns autoscale off, both on the page and in the record, through
    // OnAutoscale.
    m_autoscale->setChecked(false);
    OnAutoscale();
    double span = 0;
    if (InCentreMode()) {
        span = Number(kSpan);
        // A non-positive span leaves every field as it is.
        if (!(span > 0)) return;
        SetNumber(kStart, Number(kCentre) - span / 2);
        SetNumber(kStop, Number(kCentre) + span / 2);
    } else {
        span = Number(kStop) - Number(kStart);
        if (!(span > 0)) return;
        // In log mode centre and span are disabled and are not updated.
        if (!IsLog()) {
            SetNumber(kCentre, (Number(kStart) + Number(kStop)) / 2);
            SetNumber(kSpan, span);
        }
    }
    // Step and divisions matter only to a linear axis.
    if (IsLog()) return;
    if (ByCount()) {
        // An invalid count is reset to 10; for example, span 100 with 4 divisions gives a step of
        // 25.
        if (!InDivisionRange(Number(kDivisions))) SetNumber(kDivisions, 10);
        SetNumber(kStep, span / Number(kDivisions));
    } else {
        double step = Number(kStep);
        if (!(step > 0)) return;
        // The step is capped at the span and the count rounded. For example, span 100 with step 30
        // gives 3 divisions; step 150 becomes 100 with 1 division.
        if (step > span) SetNumber(kStep, step = span);
        SetNumber(kDivisions, std::floor(span / step + 0.5));
    }
}

void AxisScalePPage::OnSpin(int controlId, bool up) {
    // The Start, Stop and Centre spins do nothing while the step field is not positive.
    const bool stepPositive = Number(kStep) > 0;
    switch (controlId) {
    case IDC_SPIN_START:
    case IDC_SPIN_STOP: {
        if (!stepPositive) return;
        const Item item = controlId == IDC_SPIN_START ? kStart : kStop;
        const double v = Number(item);
        // Log mode jumps whole decades; a linear axis moves in multiples of m_spinUnit. When that
        // unit is not positive the value stays but Recompute still runs.
        if (IsLog())
            SetNumber(item, NextDecade(v, up));
        else if (m_spinUnit > 0)
            SetNumber(item, NextMultiple(v, m_spinUnit, up));
        Recompute();
        break;
    }
    case IDC_SPIN_CENTRE:
        if (!stepPositive) return;
        if (!IsLog() && m_spinUnit > 0) SetNumber(kCentre, NextMultiple(Number(kCentre), m_spinUnit, up));
        Recompute();
        break;
    case IDC_SPIN_SPAN:
    case IDC_SPIN_STEP: {
        const Item item = controlId == IDC_SPIN_SPAN ? kSpan : kStep;
        SetNumber(item, StepOneTwoFive(Number(item), up));
        Recompute();
        break;
    }
    case IDC_SPIN_DIVISIONS: {
        const double n = Number(kDivisions);
        // The count stays within 1 and RectPlotAxis::kMaxDivisions.
        if (up && n < RectPlotAxis::kMaxDivisions) SetNumber(kDivisions, n + 1);
        if (!up && n > 1) SetNumber(kDivisions, n - 1);
        Recompute();
        break;
    }
    case IDC_SPIN_MINOR_TICS: {
        const double m = Number(kMinorTics);
        // The count steps through 0, 3 and 9: up from 0 gives 3, from 3 gives 9, and 9 stays; down
        // reverses this. No recompute follows, since minor tics affect no other field.
        if (up)
            SetNumber(kMinorTics, m < 0 ? 0 : m < 3 ? 3 : 9);
        else
            SetNumber(kMinorTics, m > 9 ? 9 : m > 3 ? 3 : 0);
        break;
    }
    default:
        break;
    }
}

// Checks the whole page; the first failure shows its message and returns false.
bool AxisScalePPage::Validate() {
    const double start = Number(kStart), stop = Number(kStop);
    if (IsLog()) {
        if (InCentreMode() || start <= 0 || start >= stop)
            return Refuse("Must have Stop > Start > 0 in Log mode");
        return true;
    }
    if (InCentreMode()) {
        // A span lost in the centre's rounding is no span.
        const double centre = Number(kCentre), span = Number(kSpan);
        // When the span is so small beside the centre that adding span/100 or span/200 gives the
        // same double, the test fails. For example, centre 1e20 with span 1 is refused. A zero or
        // negative span fails as well.
        if (!(centre + span / 100 > centre + span / 200)) return Refuse("Span too low for this centre value");
    } else {
        if (start >= stop) return Refuse("Must have Stop > Start");
        const double span = stop - start;
        // The same rounding test, applied to stop with the start-to-stop span.
        if (!(stop + span / 100 > stop + span / 200)) return Refuse("Stop and Start are too close");
    }
    if (!InDivisionRange(Number(kDivisions))) return Refuse("Number of divisions must be in range 1 to 50");
    if (!(Number(kStep) > 0)) return Refuse("Scale Per Division must be > 0");
    return true;
}

bool AxisScalePPage::OnKillActive() {
    // A number still being typed counts: it is offered to the page first.
    for (int i = 0; i < kItemCount; ++i) {
        ELDblEdit* edit = m_edits[i];
        if (edit->isReadOnly() || !edit->isEnabled()) continue;
        // A refused commit keeps the page open with that field focused and its text selected.
        if (edit->text().toStdString() != m_values[i].NQStringSource::GetText() && !edit->Commit()) {
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    if (!Validate()) return false;
    if (!m_record) return true;
    AxisScale& r = *m_record;
    r.m_centreMode = InCentreMode() ? 1 : 0;
    // Centre mode stores centre and span in m_start/m_stop, the layout OnInitDialog reads.
    if (r.m_centreMode) {
        r.m_start = Number(kCentre);
        r.m_stop = Number(kSpan);
    } else {
        r.m_start = Number(kStart);
        r.m_stop = Number(kStop);
    }
    r.m_divisionsByCount = ByCount() ? 1 : 0;
    r.m_logarithmic = m_logarithmic;
    r.m_step = Number(kStep);
    // The cast truncates; these fields hold integers.
    r.m_divisions = static_cast<int>(Number(kDivisions));
    r.m_minorPerDecade = static_cast<int>(Number(kMinorTics));
    r.m_autoscale = m_autoscale->isChecked() ? 1 : 0;
    r.m_engMultipliers = m_engMultipliers->isChecked() ? 1 : 0;
    return true;
}
