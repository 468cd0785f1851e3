#include "platform/worker.h"

#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Linux gives each thread its own nice value; raising it (a lower priority)
// needs no privilege. Elsewhere the thread keeps its priority. The thread
// goes to the lowest (19): the threads of a desktop session share one slice
// of a busy machine, so a worker only a little below normal still took a
// quarter of it from the window being mapped and painted.
void LowerCurrentThreadPriority() {
#if defined(__linux__)
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, 19);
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
