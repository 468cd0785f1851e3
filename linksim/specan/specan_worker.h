#pragma once
// The spectrum analyser's trace worker: one thread, owned by the analyser,
// that adds traces to the accumulation until the trace target is reached,
// each cut from the signal period at a random start offset. The analyser
// computes the first trace itself inside its recalculation; the worker adds
// the rest while the user interface stays responsive, and asks for a refresh
// of the shown spectrum at most about twice a second and once more when the
// last trace is done.
//
// Hand-shake (user-interface thread):
//   Stop()     asks a run to end after its current trace and waits until the
//              worker is idle (at most the time-out);
//   under Lock(): rebuild the signal and the engine (or leave its building to
//              the worker as a job), set the counters;
//   Resume()   lets the worker run again: the job first, then traces from
//              the counters it finds.
// The lock guards the trace source (the engine and the signal) and the
// counters; the worker holds it for exactly one trace and waits for nothing
// while holding it. The refresh is requested after the lock is released.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// What a run of traces computes. Called on the worker thread with the
// worker's lock held.
class ISpecAnTraceSource {
public:
    virtual ~ISpecAnTraceSource() = default;
    // Points of the signal period the traces are cut from.
    virtual int GetPeriodLength() = 0;
    // Accumulates one trace starting at offset; false when the engine refuses it.
    virtual bool ComputeTrace(int offset) = 0;
};

// The C run-time library's pseudo-random numbers (0..32767), which the trace
// offsets have always been drawn from: the same sequence from the same
// default seed on every platform.
class RunTimeRandom {
public:
    static constexpr int kMax = 32767;
    explicit RunTimeRandom(std::uint32_t seed = 1) : m_state(seed) {}
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state;
};

// Start offset of a trace in a period of P points for the random number r
// (0..32767): r·P/32767 formed exactly, rounded to single precision and
// truncated; the end of the period wraps to its start.
int TraceOffset(int r, int P);

class SpecAnWorker {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;
    using Random = std::function<int()>;
    // Asks the user-interface thread for a refresh; called on the worker
    // thread without the lock held.
    using Refresh = std::function<void()>;

    enum class State { kNotStarted, kIdle, kRunning, kExited };

    // Least time between two refreshes during a run.
    static constexpr std::int64_t kRefreshIntervalMs = 500;
    // How long the recalculation waits for a running trace to end.
    static constexpr std::chrono::milliseconds kStopTimeout{2000};

    SpecAnWorker(ISpecAnTraceSource& source, Refresh refresh);
    // Ends the thread after its current trace and joins it.
    ~SpecAnWorker();
    SpecAnWorker(const SpecAnWorker&) = delete;
    SpecAnWorker& operator=(const SpecAnWorker&) = delete;

    // Replace the steady clock and the run-time generator; before Start only.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetRandom(Random random) { m_random = std::move(random); }

    // Starts the thread (below normal priority where the system allows) when
    // it does not exist yet. The new thread waits for Resume.
    void Start();
    bool HasThread() const { return m_thread.joinable(); }

    // Asks a run to end and waits until the worker is idle; true at once when
    // no thread exists. False when the time-out passed first; a later Stop
    // waits for the real idle again.
    bool Stop(std::chrono::milliseconds timeout = kStopTimeout);
    // Lets the worker run from the counters it finds under the lock.
    void Resume();
    // Stops, tells the thread to end, and joins it; nothing when no thread exists.
    void Shutdown();

    // The lock over the trace source and the counters.
    std::mutex& Mutex() { return m_lock; }
    // Work for the worker's next run, before its traces (the analyser's
    // signal built there): work runs on the worker thread with the lock
    // held, then done runs there without it (to post the news). Set, dropped
    // and asked with Mutex() held; a later job replaces one not yet run.
    void SetPendingJob(std::function<void()> work, std::function<void()> done);
    void DropPendingJob();
    bool JobPending() const { return static_cast<bool>(m_job); }

    // Counters; read and written with Mutex() held.
    int TracesDone() const { return m_done; }
    int TraceTarget() const { return m_target; }
    void SetTracesDone(int done) { m_done = done; }
    void SetTraceTarget(int target) { m_target = target; }

    State GetState() const;
    // Runs of traces ended since the thread started (a run that found the
    // target reached counts too); waits at most the time-out for n of them.
    int CompletedRuns() const;
    bool WaitForRuns(int n, std::chrono::milliseconds timeout) const;

private:
    void Loop();
    void RunTraces();

    ISpecAnTraceSource& m_source;
    Refresh m_refresh;
    Clock m_clock;
    Random m_random;

    std::mutex m_lock;
    int m_done = 0;                  // guarded by m_lock
    int m_target = 0;                // guarded by m_lock
    std::function<void()> m_job;     // guarded by m_lock
    std::function<void()> m_jobDone; // guarded by m_lock

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_quit{false};
    mutable std::mutex m_stateMutex;
    mutable std::condition_variable m_stateChanged;
    State m_state = State::kNotStarted; // guarded by m_stateMutex
    bool m_startPending = false;        // guarded by m_stateMutex
    int m_runs = 0;                     // guarded by m_stateMutex
    std::thread m_thread;
};
