#include "linksim/specan/specan_worker.h"

#include "platform/worker.h"

#include <cmath>
#include <memory>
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

SpecAnWorker::SpecAnWorker(ISpecAnTraceSource& source, Refresh refresh)
    : m_source(source), m_refresh(std::move(refresh)) {
    m_clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The generator's sequence starts once per worker and runs on across
    // recalculations, as the run-time library's per-thread generator did.
    auto generator = std::make_shared<RunTimeRandom>();
    m_random = [generator] { return generator->Next(); };
}

SpecAnWorker::~SpecAnWorker() {
    Shutdown();
}

void SpecAnWorker::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = State::kIdle;
        m_startPending = false;
    }
    m_quit.store(false);
    m_thread = std::thread([this] {
        LowerCurrentThreadPriority();
        Loop();
    });
}

bool SpecAnWorker::Stop(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    m_stop.store(true);
    // A start not yet taken up would begin a run on what is about to change.
    m_startPending = false;
    return m_stateChanged.wait_for(lock, timeout, [this] { return m_state != State::kRunning; });
}

void SpecAnWorker::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stop.store(false);
        if (m_state == State::kNotStarted || m_state == State::kExited) return;
        m_startPending = true;
    }
    m_stateChanged.notify_all();
}

void SpecAnWorker::Shutdown() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stop.store(true);
        m_quit.store(true);
    }
    m_stateChanged.notify_all();
    // The current trace finishes first: the source it works on must stay
    // alive until the thread has ended.
    m_thread.join();
}

SpecAnWorker::State SpecAnWorker::GetState() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

int SpecAnWorker::CompletedRuns() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_runs;
}

bool SpecAnWorker::WaitForRuns(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    return m_stateChanged.wait_for(lock, timeout, [&] { return m_runs >= n; });
}

void SpecAnWorker::Loop() {
    bool ranBefore = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_stateMutex);
            if (ranBefore) ++m_runs;
            m_state = State::kIdle;
            m_stateChanged.notify_all();
            m_stateChanged.wait(lock, [this] { return m_startPending || m_quit.load(); });
            if (m_quit.load()) {
                m_state = State::kExited;
                m_stateChanged.notify_all();
                return;
            }
            m_startPending = false;
            m_state = State::kRunning;
        }
        RunTraces();
        ranBefore = true;
    }
}

void SpecAnWorker::SetPendingJob(std::function<void()> work, std::function<void()> done) {
    m_job = std::move(work);
    m_jobDone = std::move(done);
}

void SpecAnWorker::DropPendingJob() {
    m_job = nullptr;
    m_jobDone = nullptr;
}

void SpecAnWorker::RunTraces() {
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_job) {
            const std::function<void()> work = std::exchange(m_job, nullptr);
            done = std::exchange(m_jobDone, nullptr);
            work();
        }
    }
    if (done) done();
    std::int64_t t0 = m_clock();
    for (;;) {
        if (m_stop.load()) return;
        int done = 0;
        int target = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_done >= m_target) return;
            const int offset = TraceOffset(m_random(), m_source.GetPeriodLength());
            // A refused trace adds nothing: counting it would claim traces
            // that are not in the accumulation. The run ends there.
            if (!m_source.ComputeTrace(offset)) return;
            done = ++m_done;
            target = m_target;
        }
        if (m_stop.load()) return;
        const std::int64_t t = m_clock();
        if (t - t0 > kRefreshIntervalMs || done == target) {
            if (m_refresh) m_refresh();
            t0 = t;
        }
        if (done >= target) return;
    }
}
