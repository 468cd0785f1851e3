#pragma once
// The frequency wizard: plans a design's clocking on its ChipConfig. The user
// gives the data rate or the crystal frequency; "Calculate" finds the nearest
// achievable value of the other, and the arrows beside the PD frequency step
// through the other phase-detector frequencies the R divider and reference
// doubler allow. The configuration is changed in place; the caller keeps it
// after OK and restores its backup after Cancel.

#include "core/network/data_flow.h"
#include "core/parameters/el_double.h"

#include <QDialog>

#include <array>

class ChipConfig;
class ELDblEdit;
class IHelpViewer;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class SpinArrows;

class QELFreqWizard : public QDialog, public NQUpdateSource {
    Q_OBJECT
public:
    static constexpr int kDialogId = 166;
    static constexpr int IDC_ACTUAL_RATE = 1139;
    static constexpr int IDC_DESIRED_CRYSTAL = 1140;
    static constexpr int IDC_ACTUAL_CRYSTAL = 1141;
    static constexpr int IDC_PD = 1142;
    static constexpr int IDC_PD_SPIN = 1143;
    static constexpr int IDC_CALCULATE = 1144;
    static constexpr int IDC_DATA_RATE_MODE = 1145;
    static constexpr int IDC_CRYSTAL_MODE = 1146;
    static constexpr int IDC_DESIRED_RATE = 1147;
    enum Item { kDesiredRate = 0, kActualRate, kCrystal, kActualCrystal, kPD, kItemCount };

    explicit QELFreqWizard(QWidget* parent = nullptr, IHelpViewer* help = nullptr);
    ~QELFreqWizard() override;

    // Set before the dialog runs; not owned.
    void SetChipConfig(ChipConfig* config) { m_config = config; }
    // Takes the configuration's values and runs the first calculation; the
    // dialog calls it when it is first shown.
    void OnInitDialog();

    void OnCalculate();
    // One arrow of the PD spin: up asks for the next larger PD frequency,
    // down for the next smaller.
    void OnPDStep(bool up);
    void OnDataRateMode();
    void OnCrystalMode();
    int OnUpdate(int item) override;

    int Mode() const { return m_mode; }
    ELDouble& Value(Item item) { return m_values[item]; }
    ELDblEdit* Edit(Item item) const { return m_edits[item]; }
    QLabel* Instruction() const { return m_instruction; }
    QLabel* RDividerText() const { return m_rText; }
    QLabel* SettingsText() const { return m_settingsText; }
    QLabel* Label(int controlId) const;
    QPlainTextEdit* MessageText() const { return m_message; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* CalculateButton() const { return m_calculate; }
    QRadioButton* ModeButton(int controlId) const;
    SpinArrows* PDSpin() const { return m_spin; }
    // The message text is drawn in red while the plan is invalid.
    bool MessageIsRed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateMode();
    void UpdateResults();
    void ShowValidity();

    std::array<ELDblEdit*, kItemCount> m_edits{};
    double m_lastDesiredRate = 0.0;
    double m_lastDesiredCrystal = 0.0;
    std::array<ELDouble, kItemCount> m_values;
    int m_mode = 0;
    ChipConfig* m_config = nullptr;
    IHelpViewer* m_help;
    QLabel* m_instruction;
    QLabel* m_rText;
    QLabel* m_settingsText;
    QLabel* m_rateLabel;
    QLabel* m_crystalLabel;
    QLabel* m_actualCrystalLabel;
    QLabel* m_actualRateLabel;
    QPlainTextEdit* m_message;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_calculate;
    QButtonGroup* m_modeGroup;
    SpinArrows* m_spin;
    bool m_initialised = false;
};

// Runs the frequency wizard modally on a configuration; true after OK.
bool RunFrequencyWizardDialog(ChipConfig& config, QWidget* parent, IHelpViewer* help);
