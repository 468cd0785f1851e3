#pragma once
// A study (a sweep or a tolerance run, design/design_study.h) runs on a
// private copy of the design, made from the document's saved bytes and
// opened on the thread that runs the study: the document the user works on
// is never touched. Each sample applies its inputs as the user's edits of
// the parameters would, runs the passes they post, reads the figures by
// name and keeps what the passes said.
//
// StudyRun runs one on a worker thread of its own; progress and Cancel can
// be asked from any thread, and the end is posted back to the thread that
// started it through that thread's deferred calls.

#include "design/design_study.h"
#include "platform/archive.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class DeferredCalls;
class DesignDocument;

class StudyRun {
public:
    StudyRun(std::vector<BYTE> designBytes, DesignStudy study);
    // Cancels the run and waits for its thread; a finish not yet delivered
    // is withdrawn.
    ~StudyRun();
    StudyRun(const StudyRun&) = delete;
    StudyRun& operator=(const StudyRun&) = delete;

    // Starts the worker. The calling thread must have deferred calls
    // installed: finishedOnUiThread runs there once the outcome is complete
    // (cancelled or not).
    void Start(std::function<void()> finishedOnUiThread);
    // Asks the worker to stop after the sample it is computing.
    void Cancel();
    int SamplesDone() const { return m_done.load(std::memory_order_relaxed); }
    int SamplesTotal() const { return m_total.load(std::memory_order_relaxed); }
    // True once the worker has left the design (its thread may still be ending).
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    // The outcome, on the starting thread once finished.
    const StudyOutcome& Outcome() const { return m_outcome; }

    // The same run on the calling thread (batch, tests, benchmarks). goOn,
    // when given, is asked after each sample with the samples done and the
    // total; false stops the run (the outcome is then cancelled).
    static StudyOutcome RunHere(const std::vector<BYTE>& designBytes, const DesignStudy& study,
                                const std::function<bool(int done, int total)>& goOn);

private:
    std::vector<BYTE> m_bytes;
    DesignStudy m_study;
    StudyOutcome m_outcome;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    DeferredCalls* m_calls = nullptr;
    std::thread m_thread;
};

// Runs the passes the edits posted and lets the spectrum analyser (when it
// is on) reach its trace target, as a batch run reads a design once the
// program is quiet.
void SettleDesign(DeferredCalls& calls, DesignDocument& doc);
