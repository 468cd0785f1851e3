#include "platform/worker.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Linux gives each thread its own nice value; raising it (a lower priority)
// needs no privilege, and it cannot be lowered again without one. Elsewhere
// the thread keeps its priority. Five steps below the thread that starts it:
// the lowest (19) starved the worker on a busy machine, so that its work
// came only when the machine was idle, while five steps cost the window
// being mapped and painted a few per cent.
void LowerCurrentThreadPriority() {
#if defined(__linux__)
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, tid, std::min(current + 5, 19));
#endif
}

// ------------------------------------------------------------- AutoResetEvent

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_condition.notify_one();
}

void AutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_condition.wait_for(lock, timeout, [this] { return m_signalled; })) return false;
    m_signalled = false;
    return true;
}

// --------------------------------------------------------------- WorkerThread

WorkerThread::~WorkerThread() {
    StopAndJoin();
}

bool WorkerThread::Start(Body body, WorkerPriority priority) {
    if (m_thread.joinable()) return false;
    m_stop.store(false, std::memory_order_release);
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this, body = std::move(body), priority] {
        if (priority == WorkerPriority::kLower) LowerCurrentThreadPriority();
        body(*this);
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void WorkerThread::Stop() {
    m_stop.store(true, std::memory_order_release);
    m_wake.Set();
}

void WorkerThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool WorkerThread::WaitForWork() {
    if (StopRequested()) return false;
    m_wake.Wait();
    return !StopRequested();
}
