#pragma once
// The first pages of the new-design wizard over one DesignSettings record:
// the design template (a model of "wizdefaults.ldr"), the band with its
// channel plan and the crystal, and transmitter-only or transceiver with the
// data rate, checked against the fastest chip of the library that serves the
// band. A new design's page takes its first values from the template on its
// first forward arrival, and again after another template was chosen; a later
// forward arrival keeps what the user left on it and runs its checks again,
// and a return with Back (or an editing copy's first arrival) shows the
// record's own values.

#include "app/wizard/wizard_page.h"
#include "core/parameters/el_double.h"

#include <array>
#include <memory>
#include <string>

class DesignSettings;
class ELDblEdit;
class ELTemplateLibrary;
class EncChipLibManager;
class LibraryObject;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

class QELWizInitChipSel : public WizardPage {
    Q_OBJECT
public:
    static constexpr int IDC_DESCRIPTION = 1137;
    static constexpr int IDC_TEMPLATES = 1180;

    QELWizInitChipSel(DesignSettings* settings, WizardDetourState* state, QWidget* parent = nullptr);
    ~QELWizInitChipSel() override;

    int StoreValues() override;
    void LoadValues() override;
    void OnTemplateChanged();

    QListWidget* Templates() const { return m_list; }
    QLabel* Description() const { return m_description; }

private:
    DesignSettings* m_settings;
    std::unique_ptr<ELTemplateLibrary> m_library;
    QLabel* m_description;
    QListWidget* m_list;
    // The template loaded last; choosing it again changes nothing.
    std::string m_loaded;
    bool m_anyLoaded = false;
};

class QELWizFreq : public WizardPage {
    Q_OBJECT
public:
    static constexpr int IDC_SINGLE_CHANNEL = 1167;
    static constexpr int IDC_LOWER = 1168;
    static constexpr int IDC_UPPER = 1169;
    static constexpr int IDC_WIDTH = 1170;
    static constexpr int IDC_CRYSTAL = 1210;
    static constexpr int IDC_SPECIFY_CRYSTAL = 1211;
    enum Item { kLower = 0, kUpper, kWidth, kCrystal, kItemCount };

    QELWizFreq(DesignSettings* settings, WizardDetourState* state, QWidget* parent = nullptr);
    ~QELWizFreq() override;

    int StoreValues() override;
    void LoadOptions() override;
    void LoadValues() override;
    void ExchangeIntoControls() override;
    int OnUpdate(int item) override;
    void OnSingleChannel();
    void OnSpecifyCrystal();

    ELDouble& Value(Item item) { return m_values[item]; }
    ELDblEdit* Edit(Item item) const { return m_edits[item]; }
    QCheckBox* CrystalCheck() const { return m_specifyCrystal; }
    QPushButton* SingleChannelButton() const { return m_singleChannel; }

private:
    Arrival Arriving() const;

    DesignSettings* m_settings;
    std::array<ELDouble, kItemCount> m_values;
    int m_crystalCheck = 0;
    std::array<ELDblEdit*, kItemCount> m_edits{};
    QCheckBox* m_specifyCrystal;
    QPushButton* m_singleChannel;
};

// The fastest chips of the library that serve a record's band: transmitter
// only and transceiver apart; 0 when none serves it.
struct ChipRateMaxima {
    double transmitterOnly = 0.0; // bit/s
    double transceiver = 0.0;     // bit/s
};
ChipRateMaxima ScanChipRates(const DesignSettings& settings, EncChipLibManager& library);

// Opens the library of that name unless it is open already; 1 when open.
int OpenChipLibrary(EncChipLibManager& library, const std::string& name);

class QELWizDataRate : public WizardPage {
    Q_OBJECT
public:
    static constexpr int IDC_DATA_RATE = 1115;
    static constexpr int IDC_TRANSMITTER_ONLY = 1116;
    static constexpr int IDC_TRANSCEIVER = 1117;
    static constexpr int IDC_MAX_RATE = 1118;
    static constexpr int kItemDataRate = 1;

    QELWizDataRate(DesignSettings* settings, WizardDetourState* state, QWidget* parent = nullptr);
    ~QELWizDataRate() override;

    int StoreValues() override;
    void LoadOptions() override;
    void LoadValues() override;
    void ExchangeIntoControls() override;
    int OnUpdate(int item) override;
    void OnDeviceType();

    ELDouble& Rate() { return m_rate; }
    ELDblEdit* Edit() const { return m_edit; }
    QRadioButton* Button(int controlId) const;
    QLabel* MaxRateText() const { return m_maxText; }
    int DeviceType() const { return m_deviceType; }
    const ChipRateMaxima& Maxima() const { return m_max; }

private:
    Arrival Arriving() const;
    double MaxOfType() const;
    void UpdateMaxText();

    DesignSettings* m_settings;
    ELDblEdit* m_edit;
    ELDouble m_rate;
    int m_deviceType = 0;
    QLabel* m_maxText;
    QButtonGroup* m_group;
    QRadioButton* m_transmitter;
    QRadioButton* m_transceiver;
    ChipRateMaxima m_max;
};
