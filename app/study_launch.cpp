/*
 * Runs a StudyRun from the user-interface thread and waits for it without blocking the window. It
 * starts the run, then spins a local event loop that a 50 ms timer wakes to update the meter, pass
 * on Cancel and call watch. The loop ends once the run's completion callback has set finished.
 */
#include "app/study_launch.h"

#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/studio_app.h"
#include "design/study_run.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <string>

// A missing application instance or a negative setting both give 0.
int StudyWorkersSetting() {
    const QELStudioApp* app = QELStudioApp::Instance();
    return app ? std::max(0, app->GetSettingInt(QString::fromLatin1(kStudyWorkersSetting))) : 0;
}

StudyOutcome RunStudyWithProgress(QELStudioDoc& document, const DesignStudy& study, ProgressDialog* progress,
                                  const std::function<void(int done, int total)>& watch) {
    StudyRun run(document.StoreBytes(), study, StudyWorkersSetting());
    QEventLoop loop;
    bool finished = false;
    const char* what = study.kind == DesignStudy::kSweep ? "Sweep in progress" : "Tolerance run in progress";
    const char* unit = study.kind == DesignStudy::kSweep ? " points" : " samples";
    auto look = [&] {
        const int done = run.SamplesDone();
        const int total = run.SamplesTotal();
        if (progress) {
            // 100LL keeps 100 * done from overflowing int on large runs; for example, 37 of 200
            // done shows 18 %.
            progress->SetPercent(total > 0 ? static_cast<int>(100LL * done / total) : 0);
            if (progress->CancelFlag()) run.Cancel();
        }
        if (watch) watch(done, total);
        if (finished) loop.quit();
    };
    if (progress) progress->Open(what, std::to_string(run.SamplesTotal()) + unit);
    // The meter is looked at a few times a second; the run's end quits at once.
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &loop, look);
    run.Start([&] {
        finished = true;
        loop.quit();
    });
    timer.start();
    // exec() also returns on a quit from look, so the loop is entered again until finished is set;
    // a quit that lands before the run's end does not end the wait.
    while (!finished)
        loop.exec();
    timer.stop();
    // After the timer stops, one more look shows the final count on the meter and passes it to
    // watch before the meter closes.
    look();
    if (progress) progress->Close();
    return run.Outcome();
}
