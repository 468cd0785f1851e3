#pragma once
// The antenna matching network between the chip's RF pins and the antenna
// ("OUTPUT_MATCHING"): its type (transmitter-only or transceiver) and the
// recommended values of four inductors and six capacitors for the design's
// band, shown on the block schematic's antenna part. All values are read-only.

#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

class ELO_OutputMatching : public ELObject {
public:
    enum Item : int { kType = 0, kL31 = 1, kC31 = 5, kValueCount = 10 };
    // "Type" option ids.
    static constexpr int kTypeTransmitter = 1;
    static constexpr int kTypeTransceiver = 2;

    explicit ELO_OutputMatching(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    // Takes the values of the design's band and the modes of their schematic labels.
    void UpdateNetwork();
    // Whether the last update found a band row.
    bool IsMatched() const { return m_matched; }
    // L31..L34 then C31..C36 (H, F).
    ELDouble& Value(int index) { return *m_values[index]; }

    ELModel m_type;
    ELDouble m_l31, m_l32, m_l33, m_l34;               // H
    ELDouble m_c31, m_c32, m_c33, m_c34, m_c35, m_c36; // F

private:
    ELDouble* m_values[kValueCount];
    bool m_matched = false;
};
