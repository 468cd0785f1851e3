#pragma once
// Design Properties as a user who turns the receiver off, or on again: the
// wizard's stand-in flips the design between transceiver and transmitter
// only and finishes.

#include "chipdata/design_settings.h"

class ToggleReceiver : public IDesignWizardRunner {
public:
    int RunWizard(DesignSettings& settings, const DesignWizardLayout&, WizardDetourState&) override {
        settings.flags ^= DS_TRANSMITTER_ONLY;
        return WIZARD_FINISH;
    }
};
