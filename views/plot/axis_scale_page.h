#pragma once
// The page of the plot's "&Axes" dialog that edits one axis: start/stop or
// centre/span, linear or decades, scale per division or number of
// divisions, minor tics per decade, autoscale and engineering multipliers,
// with live cross-checking of the numbers as they are typed or stepped.
// Each number is a standalone parameter owned by the page and shown in an
// ELDblEdit; the page refuses an entry with a message box and the field keeps
// its previous value.

#include "core/network/data_flow.h"
#include "core/parameters/el_double.h"
#include "platform/view_interfaces.h"
#include "views/plot/plot_axis.h"

#include <QWidget>

#include <array>

class ELDblEdit;
class QCheckBox;
class QRadioButton;
class SpinArrows;

class AxisScalePPage : public QWidget, public NQUpdateSource {
    Q_OBJECT
public:
    static constexpr int kDialogId = 153;
    enum ControlId {
        IDC_START_STOP = 1033,
        IDC_START = 1034,
        IDC_STOP = 1035,
        IDC_CENTRE = 1036,
        IDC_SPAN = 1037,
        IDC_NUMBER_OF_DIVISIONS = 1038,
        IDC_SCALE_PER_DIVISION = 1039,
        IDC_STEP = 1040,
        IDC_DIVISIONS = 1041,
        IDC_LOGARITHMIC = 1042,
        IDC_MINOR_TICS = 1043,
        IDC_SPIN_MINOR_TICS = 1044,
        IDC_SPIN_SPAN = 1045,
        IDC_SPIN_STEP = 1046,
        IDC_SPIN_DIVISIONS = 1047,
        IDC_CENTRE_SPAN = 1048,
        IDC_LINEAR = 1049,
        IDC_SPIN_CENTRE = 1050,
        IDC_SPIN_START = 1051,
        IDC_SPIN_STOP = 1052,
        IDC_AUTOSCALE = 1053,
        IDC_ENG_MULTIPLIERS = 1054,
    };
    // Items of the page's numbers (NQUpdateSource::OnUpdate).
    enum Item { kStart = 1, kStop, kCentre, kSpan, kStep, kDivisions, kMinorTics, kItemCount = 7 };

    // box shows the refusals (a Qt message box over the page when null).
    explicit AxisScalePPage(QWidget* parent = nullptr, IMessageBox* box = nullptr);
    ~AxisScalePPage() override;

    // The plot sets the record (filled from its axis) and the title before the
    // dialog runs; the record holds the result after OK.
    void SetRecord(AxisScale* record) { m_record = record; }
    AxisScale* Record() const { return m_record; }

    // Repairs the record and shows it.
    void OnInitDialog();
    // Leaving the page: false (with a message) while the values are not a
    // scale; otherwise the record takes them.
    bool OnKillActive();

    int OnUpdate(int item) override;

    // Option buttons and check boxes (their click handlers).
    void OnStartStop();
    void OnCentreSpan();
    void OnScalePerDivision();
    void OnNumberOfDivisions();
    void OnLinear();
    void OnLogarithmic();
    void OnAutoscale();
    void OnEngMultipliers();
    // An arrow of one of the seven spin controls.
    void OnSpin(int controlId, bool up);

    ELDouble& Value(Item item) { return m_values[item - 1]; }
    ELDblEdit* Edit(Item item) const { return m_edits[item - 1]; }
    SpinArrows* Spin(int controlId) const;
    QRadioButton* Button(int controlId) const;
    QCheckBox* Check(int controlId) const;

private:
    void Recompute();
    bool Validate();
    bool Refuse(const char* text);
    void SetNumber(Item item, double x);
    double Number(Item item) { return Value(item).Value(); }
    // A field with its spin: enabled at all, and open to typing and stepping.
    void EnableField(Item item, bool enabled);
    void SetFieldEditable(Item item, bool editable);
    void ShowRangeMode(bool centreMode);
    bool InCentreMode() const;
    bool ByCount() const;
    bool IsLog() const { return m_logarithmic != 0; }

    IMessageBox* m_box;
    AxisScale* m_record = nullptr;
    double m_spinUnit = 1.0;
    int m_logarithmic = 0;
    std::array<ELDouble, kItemCount> m_values;
    std::array<ELDblEdit*, kItemCount> m_edits{};
    std::array<SpinArrows*, kItemCount> m_spins{};
    QRadioButton* m_startStop;
    QRadioButton* m_centreSpan;
    QRadioButton* m_linear;
    QRadioButton* m_log;
    QRadioButton* m_perDivision;
    QRadioButton* m_byCount;
    QCheckBox* m_autoscale;
    QCheckBox* m_engMultipliers;
};
