#pragma once
// The last ordinary page of the new-design wizard: the chips of the library
// that meet the band, channel plan, crystal, device type and data rate chosen
// before, the chip's configuration options (VCO divider and external VCO
// inductance) when it has several, its modulations with the desired
// deviation or modulation depth. Choosing a chip or a modulation changes the
// record at once; Finish stores the rest.

#include "app/wizard/wizard_page.h"
#include "core/parameters/el_double.h"

#include <memory>
#include <string>

class DesignSettings;
class ELDblEdit;
class EncChipLibManager;
class PLLChipShortform;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class QELWizChipSel : public WizardPage {
    Q_OBJECT
public:
    static constexpr int IDC_DEVICES = 1000;
    static constexpr int IDC_DESCRIPTION = 1120;
    static constexpr int IDC_MODULATIONS = 1121;
    static constexpr int IDC_VALUE_LABEL = 1138;
    static constexpr int IDC_VALUE = 1139;
    static constexpr int IDC_LEVEL_NOTE = 1140;
    static constexpr int IDC_INDEX_TEXT = 1141;
    static constexpr int IDC_RECALC = 1142;
    static constexpr int IDC_OPTIONS = 1207;
    static constexpr int IDC_OPTION_LABEL = 1208;
    static constexpr int kItemDeviation = 1;
    static constexpr int kItemDepth = 2;

    QELWizChipSel(DesignSettings* settings, WizardDetourState* state, QWidget* parent = nullptr);
    ~QELWizChipSel() override;

    void LoadValues() override;
    int StoreValues() override;
    int OnUpdate(int item) override;

    void OnDeviceChanged();
    void OnModulationChanged();
    void OnRecalc();
    void FillDeviceList(const std::string& wanted);
    void FillConfigOptions();
    void FillModulations();
    void SelectModulation(const std::string& name);
    void UpdateModulationIndex();

    QComboBox* Devices() const { return m_devices; }
    QComboBox* Modulations() const { return m_modulations; }
    QListWidget* Options() const { return m_options; }
    QLabel* OptionLabel() const { return m_optionLabel; }
    QLabel* Description() const { return m_description; }
    QLabel* ValueLabel() const { return m_valueLabel; }
    QLabel* LevelNote() const { return m_levelNote; }
    QLabel* IndexText() const { return m_indexText; }
    QPushButton* RecalcButton() const { return m_recalc; }
    ELDblEdit* ValueEdit() const { return m_valueEdit; }
    ELDouble& Deviation() { return m_deviation; }
    ELDouble& Depth() { return m_depth; }

private:
    Arrival Arriving() const;
    EncChipLibManager& Library();
    // Matches the record's chip against its band (without the crystal) and
    // fills the short form's configuration options; false without options.
    bool MatchOptions();
    void Select(QComboBox* box, const std::string& name);

    DesignSettings* m_settings;
    QComboBox* m_devices;
    QComboBox* m_modulations;
    QLabel* m_description;
    ELDblEdit* m_valueEdit;
    ELDouble m_deviation;
    ELDouble m_depth;
    std::unique_ptr<EncChipLibManager> m_library;
    QLabel* m_valueLabel;
    QLabel* m_levelNote;
    QLabel* m_indexText;
    QPushButton* m_recalc;
    QListWidget* m_options;
    QLabel* m_optionLabel;
    std::unique_ptr<PLLChipShortform> m_shortform;
};
