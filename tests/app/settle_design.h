#pragma once
// Test support: a design's posted work run to its end, the spectrum
// analyser's included. A design opened into a window builds the analyser's
// signal on the analyser's worker, whose news comes through the deferred
// calls: a test that reads the analyser's results waits for it.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

// Runs what the deferred calls hold and waits for the analyser's traces to
// be all in, until nothing is left to run. A design in a window gets them
// from its analyser's worker; one without a window adds them here, as the
// batch runs do.
inline void SettleDesign(QELStudioDoc& doc) {
    auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
    const bool settled = QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            int ran = GetDeferredCalls()->Flush();
            if (analyser && !analyser->Worker().HasThread()) {
                analyser->SettleTraces();
                ran += GetDeferredCalls()->Flush();
            }
            // The worker may not have started on the signal or the traces yet.
            const bool tracing = analyser && (analyser->SignalPending() || analyser->Worker().RunPending() ||
                                              analyser->Worker().GetState() == SpecAnWorker::State::kRunning);
            return ran == 0 && !tracing && GetDeferredCalls()->WaitingCount() == 0;
        },
        60000);
    if (!settled) ADD_FAILURE() << "the design does not settle";
}
