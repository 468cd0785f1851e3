// Moving onto the data-rate page scans the chip library for the fastest chip
// that serves the band, and moving onto the chip page lists the chips that
// meet the design: both run on every arrival, so the page must appear without
// a noticeable pause (target: each under 50 ms on the shipped library).

#include "app/wizard/chip_selection_page.h"
#include "app/wizard/design_wizard.h"
#include "app/wizard/design_wizard_pages.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

void UseInstallation() {
    if (!std::getenv("QELSTUDIO_HOME")) ::setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "app_wizard_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        UseInstallation();
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

// A "Design Properties" run over an 868 MHz transceiver design at 9600 bit/s.
struct PropertiesRun {
    PropertiesRun() {
        App();
        s.flags = DS_EDITING;
        s.lowerBandEdge = 868.0e6;
        s.upperBandEdge = 868.6e6;
        s.channelWidth = 200e3;
        s.firstChannelCentre = 868.1e6;
        s.lastChannelCentre = 868.5e6;
        s.dataRate = 9600;
        DesignWizardLayout layout;
        layout.pages = {DesignWizardPage::Frequency, DesignWizardPage::DataRate,
                        DesignWizardPage::ChipSelection, DesignWizardPage::Tutorial};
        sheet = BuildDesignWizard(s, layout, state, WizardServices{});
    }
    DesignSettings s;
    WizardDetourState state;
    std::unique_ptr<WizardPropSheet> sheet;
};

void BM_ActivateDataRatePage(benchmark::State& st) {
    PropertiesRun run;
    auto* page = static_cast<QELWizDataRate*>(run.sheet->FindPageById(WIZ_PAGE_DATA_RATE));
    for (auto _ : st) {
        page->Arrive();
        benchmark::DoNotOptimize(page->Maxima().transceiver);
    }
    if (!(page->Maxima().transceiver > 0))
        st.SkipWithError("no transceiver found: is the chip library staged?");
}
BENCHMARK(BM_ActivateDataRatePage)->Unit(benchmark::kMillisecond);

void BM_ActivateChipPage(benchmark::State& st) {
    PropertiesRun run;
    auto* page = static_cast<QELWizChipSel*>(run.sheet->FindPageById(WIZ_PAGE_CHIP));
    for (auto _ : st) {
        page->Arrive();
        benchmark::DoNotOptimize(page->Devices()->count());
    }
    st.counters["chips"] = page->Devices()->count();
    if (page->Devices()->count() == 0) st.SkipWithError("no chip listed: is the chip library staged?");
}
BENCHMARK(BM_ActivateChipPage)->Unit(benchmark::kMillisecond);

} // namespace
