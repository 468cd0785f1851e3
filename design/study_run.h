#pragma once
// A study (a sweep or a tolerance run, design/design_study.h) runs on
// private copies of the design, made from the document's saved bytes: the
// document the user works on is never touched. Each sample applies its
// inputs as the user's edits of the parameters would, runs the passes they
// post, reads the figures by name and keeps what the passes said.
//
// The samples are independent of each other (a tolerance run's draws come
// from the seed and the sample's number alone, a sweep point from its
// number), so a pool of workers computes them side by side: each worker
// owns one copy, opened on its own thread when it takes its first sample,
// and takes the next sample number from a shared counter. The samples are
// handed on in their order, each once it and every sample before it are
// done, so a run gives the same samples whatever the number of workers. A
// run of one worker computes them in order on the calling thread.
//
// StudyRun runs one on a thread of its own; progress and Cancel can be
// asked from any thread, and the end is posted back to the thread that
// started it through that thread's deferred calls.

#include "design/design_study.h"
#include "platform/archive.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class DeferredCalls;
class DesignDocument;

// The workers a run takes when none is asked: one per core (at least one).
int StudyWorkersOfMachine();

// The signals that stop a run from outside (Ctrl+C, SIGTERM, SIGHUP): the
// workers keep them blocked, so that they reach the thread that hands the
// samples on and writes them, and interrupt its waits on an output.
inline constexpr int kStudyStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How a run goes and what it tells while it goes. The callbacks run on the
// thread that called StudyRun::RunHere, never on a worker, one at a time.
struct StudyRunWatch {
    // Workers computing samples side by side (never more than the samples);
    // 0 for up to StudyWorkersOfMachine(), started as they pay for the
    // opening of their copies: each is to take, of the samples left, a share
    // that lasts at least twice as long as a copy takes to open, so a short
    // run opens no copies for a sample or two. 1: the samples are computed
    // on the calling thread itself, with no worker thread.
    int workers = 1;
    // Once set (from any thread, or a signal handler), the workers take no
    // further samples; the run ends with the samples done up to the first
    // one not done.
    const std::atomic<bool>* stop = nullptr;
    // The set-up is done: the outcome holds the study as it runs, its
    // columns, units and notes, and no sample yet. False stops the run.
    std::function<bool(const StudyOutcome& setUp)> started;
    // The next sample in order (its number from 0), final: it and every
    // sample before it are done. False stops the run.
    std::function<bool(const StudySample& sample, int number)> row;
    // After samples are done (in any order), and a few times a second
    // while none is: the samples done and the run's total. False stops the
    // run.
    std::function<bool(int done, int total)> progress;
    // False: the outcome keeps no samples, only their messages counted and
    // the yield (a caller that took each row as it came).
    bool keepSamples = true;
};

class StudyRun {
public:
    // workers: as StudyRunWatch::workers.
    StudyRun(std::vector<BYTE> designBytes, DesignStudy study, int workers = 1);
    // Cancels the run and waits for its thread; a finish not yet delivered
    // is withdrawn.
    ~StudyRun();
    StudyRun(const StudyRun&) = delete;
    StudyRun& operator=(const StudyRun&) = delete;

    // Starts the worker. The calling thread must have deferred calls
    // installed: finishedOnUiThread runs there once the outcome is complete
    // (cancelled or not).
    void Start(std::function<void()> finishedOnUiThread);
    // Asks the workers to stop after the samples they are computing; the
    // outcome keeps the samples done up to the first one not done.
    void Cancel();
    int SamplesDone() const { return m_done.load(std::memory_order_relaxed); }
    int SamplesTotal() const { return m_total.load(std::memory_order_relaxed); }
    // True once the worker has left the design (its thread may still be ending).
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    // The outcome, on the starting thread once finished.
    const StudyOutcome& Outcome() const { return m_outcome; }

    // The same run, answering when it has ended (batch, tests, benchmarks):
    // the workers run on threads of their own and the watch's callbacks on
    // the calling thread. A run stopped before its end is cancelled and
    // keeps the samples done up to the first one not done.
    static StudyOutcome RunHere(const std::vector<BYTE>& designBytes, const DesignStudy& study,
                                const StudyRunWatch& watch);
    // One worker; goOn, when given, is asked as samples are done with the
    // samples done and the total, and false stops the run.
    static StudyOutcome RunHere(const std::vector<BYTE>& designBytes, const DesignStudy& study,
                                const std::function<bool(int done, int total)>& goOn);

private:
    std::vector<BYTE> m_bytes;
    DesignStudy m_study;
    int m_workers;
    StudyOutcome m_outcome;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    DeferredCalls* m_calls = nullptr;
    std::thread m_thread;
};

// Runs the passes the edits posted and adds the spectrum analyser's missing
// traces (when it is on) on this thread, as a batch run reads a design once
// the program is quiet; it waits for no other thread. Empty, or why the
// analyser's traces did not come (the trace engine refused one).
std::string SettleDesign(DeferredCalls& calls, DesignDocument& doc);
