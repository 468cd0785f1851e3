#include "linksim/output_matching.h"

#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"

#include <iterator>
#include <string>

namespace {

constexpr const char* kValueNames[ELO_OutputMatching::kValueCount] = {"L31", "L32", "L33", "L34", "C31",
                                                                      "C32", "C33", "C34", "C35", "C36"};
// A shunt capacitor's ground symbol is named after it; it goes with its part.
// The inductors and the series capacitor C35 have none.
constexpr const char* kGroundSuffix = " ground";
constexpr bool kHasGround[ELO_OutputMatching::kValueCount] = {false, false, false, false, true,
                                                              true,  true,  true,  false, true};

constexpr double nH = 1e-9;
constexpr double pF = 1e-12;

// Recommended network for a band: the design's lower and upper band edges
// must both lie in [low, high]. L31..L34 (H), C31..C36 (F).
struct MatchingBand {
    double low;
    double high;
    double values[ELO_OutputMatching::kValueCount];
};
constexpr MatchingBand kMatchingBands[] = {
    {120e6,
     150e6,
     {100 * nH, 200 * nH, 130 * nH, 150 * nH, 12 * pF, 18 * pF, 10 * pF, 15 * pF, 15 * pF, 15 * pF}},
    {310e6,
     350e6,
     {30 * nH, 56 * nH, 47 * nH, 51 * nH, 5.6 * pF, 10 * pF, 6.8 * pF, 6.8 * pF, 6.8 * pF, 6.8 * pF}},
    {400e6,
     440e6,
     {18 * nH, 36 * nH, 30 * nH, 27 * nH, 4.7 * pF, 8.2 * pF, 4.7 * pF, 5.6 * pF, 5.6 * pF, 5.6 * pF}},
    {440e6,
     470e6,
     {15 * nH, 33 * nH, 27 * nH, 24 * nH, 3.9 * pF, 8.2 * pF, 4.7 * pF, 5.6 * pF, 5.6 * pF, 5.6 * pF}},
    {470e6,
     510e6,
     {13 * nH, 30 * nH, 20 * nH, 18 * nH, 3.9 * pF, 8.2 * pF, 3.9 * pF, 5.6 * pF, 5.6 * pF, 5.6 * pF}},
    {862e6, 870e6, {4.3 * nH, 8.7 * nH, 6.8 * nH, 5.1 * nH, 2.7 * pF, 8.2 * pF, 3.0 * pF, 0, 3.9 * pF, 0}},
    {902e6, 928e6, {4.3 * nH, 8.7 * nH, 6.8 * nH, 5.1 * nH, 2.7 * pF, 8.2 * pF, 3.0 * pF, 0, 3.9 * pF, 0}},
};

// The schematic components of a network type: the transmitter-only network
// has L31, L32, C31 and C32; the transceiver network all ten.
struct TypeComponents {
    int indices[ELO_OutputMatching::kValueCount];
    int count;
};
constexpr TypeComponents kTransmitterComponents{{0, 1, 4, 5}, 4};
constexpr TypeComponents kTransceiverComponents{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10};

} // namespace

ELO_OutputMatching::ELO_OutputMatching(QELDesignContext& context)
    : ELObject(context, "OUTPUT_MATCHING"), m_values{&m_l31, &m_l32, &m_l33, &m_l34, &m_c31,
                                                     &m_c32, &m_c33, &m_c34, &m_c35, &m_c36} {
    // The network is the design's: its values are read-only.
    AddParameter(m_type, "Type", kType, 0);
    for (int i = 0; i < kValueCount; ++i)
        AddParameter(*m_values[i], kValueNames[i], kL31 + i, 0);
    SetTemplateVariableChangeFlag(1);
    // Each part's symbol on the antenna drawing, and a shunt capacitor's ground symbol.
    for (int i = 0; i < kValueCount; ++i) {
        AddLabel(kSchematicAntennaPart, kValueNames[i], m_values[i], kLabelLeftAlone);
        if (kHasGround[i])
            AddLabel(kSchematicAntennaPart, (std::string(kValueNames[i]) + kGroundSuffix).c_str(), nullptr,
                     kLabelLeftAlone);
    }
}

void ELO_OutputMatching::ConfigureParameters() {
    m_type.SetEditable(false);
    for (ELDouble* value : m_values)
        value->SetEditable(false);
}

int ELO_OutputMatching::OnUpdate(int itemId) {
    // A value refuses its edit; anything else is taken, recomputed or not.
    if (itemId >= kL31 && itemId < kL31 + kValueCount) return 0;
    ELObject::OnUpdate(itemId);
    return 1;
}

int ELO_OutputMatching::ComputeResult(NQResult*, int) {
    return 0;
}

void ELO_OutputMatching::Recalculate(NQRecalcManager*, int) {
    if (DesignChanged()) UpdateNetwork();
}

void ELO_OutputMatching::UpdateNetwork() {
    const DesignSettings& s = GetContext().GetSettings();
    const bool transmitterOnly = s.IsTransmitterOnly();
    m_type.SelectId(transmitterOnly ? kTypeTransmitter : kTypeTransceiver);
    const TypeComponents& components = transmitterOnly ? kTransmitterComponents : kTransceiverComponents;

    const MatchingBand* band = nullptr;
    if (!transmitterOnly) {
        // A later row that also holds the band replaces an earlier one.
        for (const MatchingBand& row : kMatchingBands)
            if (s.lowerBandEdge >= row.low && s.upperBandEdge <= row.high) band = &row;
    }
    m_matched = band != nullptr;
    // A value of 0 in a recommended network is a part left out (the shunt
    // capacitors C34 and C36 of the 868 and 915 MHz networks): it has no row
    // and no symbol. Without a recommendation the parts are drawn without values.
    auto fitted = [this](int i) { return !m_matched || m_values[i]->Value() != 0.0; };
    bool relayout = false;
    for (int i = 0; i < kValueCount; ++i) {
        m_values[i]->SetValue(band ? band->values[i] : 0.0, true);
        relayout |= m_values[i]->ShowRow(m_matched && fitted(i));
    }
    if (relayout && GetEditList()) GetEditList()->UpdateLayout();

    // The network type's symbols; those of the other type are left alone.
    SetLabelModes([&](const ELLabelRow& row) {
        for (int k = 0; k < components.count; ++k) {
            const int i = components.indices[k];
            const int mode =
                !fitted(i) ? kLabelHidden : (m_matched ? kLabelShownWithValue : kLabelShownWithoutValue);
            if (row.text == m_values[i]) return mode;
            if (row.component == std::string(kValueNames[i]) + kGroundSuffix)
                return mode == kLabelHidden ? kLabelHidden : kLabelShown;
        }
        return kLabelLeftAlone;
    });
}
