#include "linksim/specan/specan_worker.h"

#include "platform/worker.h"

#include <cmath>
#include <utility>

int TraceOffset(int r, int P) {
    if (P <= 0) return 0;
    // r·P is exact in 64 bits; the quotient is taken in single precision, as
    // the offsets were always drawn, and r = 32767 lands on P: the start.
    const auto product = static_cast<std::int64_t>(r) * P;
    const float q = static_cast<float>(static_cast<double>(product) / RunTimeRandom::kMax);
    const int offset = static_cast<int>(std::floor(q));
    return offset >= P || offset < 0 ? 0 : offset;
}

struct SpecAnWorker::Shared {
    // Held for moments only: never while a trace or a job is computed, and
    // never while calling out.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    // Guarded by lock:
    Run run;
    int target = 0;
    bool refused = false; // the run's source refused the trace after its present traces
    std::function<Run()> job;
    std::function<void()> jobDone;
    unsigned order = 0; // counts the runs and jobs the owner gave, so a job learns it was overtaken
    bool stop = false;
    bool quit = false;
    bool startPending = false;
    State state = State::kNotStarted;
    int runs = 0;
    Random random;

    // The thread's buffers, and those of TraceHere on the owner's thread.
    SpecAnTraceScratch threadScratch;
    SpecAnTraceScratch callerScratch;

    // The owner's clock and refresh, called with calloutLock held; Shutdown
    // closes them, so nothing of the owner's is called once it returned.
    std::mutex calloutLock;
    bool closed = false;
    Clock clock;
    Refresh refresh;

    // Milliseconds of the clock; false once closed.
    bool Now(std::int64_t& t) {
        std::lock_guard<std::mutex> gate(calloutLock);
        if (closed) return false;
        t = clock();
        return true;
    }
    void CallOut(const std::function<void()>& f) {
        std::lock_guard<std::mutex> gate(calloutLock);
        if (!closed && f) f();
    }
};

SpecAnWorker::SpecAnWorker(Refresh refresh) : m_shared(std::make_shared<Shared>()) {
    m_shared->refresh = std::move(refresh);
    m_shared->clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The generator's sequence starts once per worker and runs on across
    // recalculations, as the run-time library's per-thread generator did.
    auto generator = std::make_shared<RunTimeRandom>();
    m_shared->random = [generator] { return generator->Next(); };
}

SpecAnWorker::~SpecAnWorker() {
    Shutdown();
}

void SpecAnWorker::SetClock(Clock clock) {
    std::lock_guard<std::mutex> gate(m_shared->calloutLock);
    m_shared->clock = std::move(clock);
}

void SpecAnWorker::SetRandom(Random random) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->random = std::move(random);
}

void SpecAnWorker::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        if (m_shared->quit) return;
        m_shared->state = State::kIdle;
        m_shared->startPending = false;
    }
    m_thread = std::thread([shared = m_shared] {
        LowerCurrentThreadPriority();
        Loop(shared);
    });
}

bool SpecAnWorker::Stop(std::chrono::milliseconds timeout) {
    // Nearly always free at once; looked at again each millisecond up to
    // the time-out, then waited for.
    std::unique_lock<std::mutex> lock(m_shared->lock, std::try_to_lock);
    bool inTime = lock.owns_lock();
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!inTime && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inTime = lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    m_shared->stop = true;
    // A start not yet taken up would begin a run on what is about to change.
    m_shared->startPending = false;
    return inTime;
}

void SpecAnWorker::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stop = false;
        if (m_shared->state == State::kNotStarted || m_shared->state == State::kExited) return;
        m_shared->startPending = true;
    }
    m_shared->changed.notify_all();
}

void SpecAnWorker::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stop = true;
        m_shared->quit = true;
        m_shared->startPending = false;
        m_shared->job = nullptr;
        m_shared->jobDone = nullptr;
    }
    m_shared->changed.notify_all();
    {
        // Waits at most for a refresh being posted; the owner's callbacks go
        // with the owner, on its thread.
        std::lock_guard<std::mutex> gate(m_shared->calloutLock);
        m_shared->closed = true;
        m_shared->clock = nullptr;
        m_shared->refresh = nullptr;
    }
    // The thread holds what it reads; it ends after its trace.
    if (m_thread.joinable()) m_thread.detach();
}

void SpecAnWorker::SetRun(Run run) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->run = std::move(run);
    m_shared->refused = false;
    m_shared->job = nullptr;
    m_shared->jobDone = nullptr;
    ++m_shared->order;
}

void SpecAnWorker::SetTarget(int target) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->target = target;
}

SpecAnWorker::Traces SpecAnWorker::GetTraces() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    Traces t;
    t.sum = m_shared->run.traces;
    t.done = t.sum ? t.sum->traces : 0;
    t.target = m_shared->target;
    return t;
}

bool SpecAnWorker::RunPending() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    const Run& run = m_shared->run;
    return run.source && !m_shared->refused && (run.traces ? run.traces->traces : 0) < m_shared->target;
}

void SpecAnWorker::SetPendingJob(std::function<Run()> work, std::function<void()> done) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->job = std::move(work);
    m_shared->jobDone = std::move(done);
    ++m_shared->order;
}

void SpecAnWorker::DropPendingJob() {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->job = nullptr;
    m_shared->jobDone = nullptr;
    ++m_shared->order;
}

bool SpecAnWorker::JobPending() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return static_cast<bool>(m_shared->job);
}

SpecAnWorker::State SpecAnWorker::GetState() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->state;
}

int SpecAnWorker::CompletedRuns() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->runs;
}

bool SpecAnWorker::WaitForRuns(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_shared->lock);
    return m_shared->changed.wait_for(lock, timeout, [&] { return m_shared->runs >= n; });
}

bool SpecAnWorker::TraceHere() {
    return RunTraces(*m_shared, m_shared->callerScratch, false);
}

void SpecAnWorker::Loop(const std::shared_ptr<Shared>& s) {
    bool ranBefore = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s->lock);
            if (ranBefore) ++s->runs;
            s->state = State::kIdle;
            s->changed.notify_all();
            s->changed.wait(lock, [&] { return s->startPending || s->quit; });
            if (s->quit) {
                s->state = State::kExited;
                s->changed.notify_all();
                return;
            }
            s->startPending = false;
            s->state = State::kRunning;
        }
        RunJob(*s);
        RunTraces(*s, s->threadScratch, true);
        ranBefore = true;
    }
}

void SpecAnWorker::RunJob(Shared& s) {
    std::function<Run()> work;
    std::function<void()> done;
    unsigned order = 0;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        work = std::exchange(s.job, nullptr);
        done = std::exchange(s.jobDone, nullptr);
        order = s.order;
    }
    if (!work) return;
    Run run;
    try {
        run = work();
    } catch (...) {
        // The work says how it failed through what it owns; no run follows.
        run = Run{};
    }
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (order != s.order || s.quit) return;
        s.run = std::move(run);
        s.refused = false;
    }
    s.CallOut(done);
}

bool SpecAnWorker::RunTraces(Shared& s, SpecAnTraceScratch& scratch, bool onThread) {
    std::int64_t t0 = 0;
    if (onThread && !s.Now(t0)) return false;
    for (;;) {
        std::shared_ptr<const ISpecAnTraceSource> source;
        std::shared_ptr<const SpecAnTraceSum> base;
        int r = 0;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            if (onThread && (s.stop || s.quit)) return false;
            if (!s.run.source) return true;
            if (s.refused) return false;
            if ((s.run.traces ? s.run.traces->traces : 0) >= s.target) return true;
            source = s.run.source;
            base = s.run.traces;
            r = s.random();
        }
        const int offset = TraceOffset(r, source->GetPeriodLength());
        std::shared_ptr<const SpecAnTraceSum> next =
            source->AddTrace(base ? *base : SpecAnTraceSum(), offset, scratch);
        bool added = false;
        int done = 0;
        int target = 0;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            if (s.quit) return false;
            // Only a trace of the traces that still stand is added; one of
            // a run replaced meanwhile is dropped.
            if (s.run.source == source && s.run.traces == base) {
                // A refused trace adds nothing: counting it would claim
                // traces that are not in the accumulation. The run ends.
                if (!next) {
                    s.refused = true;
                    return false;
                }
                s.run.traces = next;
                added = true;
            }
            done = s.run.traces ? s.run.traces->traces : 0;
            target = s.target;
        }
        if (!added) continue;
        std::int64_t t = 0;
        if (!s.Now(t)) return false;
        if (t - t0 > kRefreshIntervalMs || done >= target) {
            s.CallOut(s.refresh);
            t0 = t;
        }
        if (done >= target) return true;
    }
}
