#pragma once
// Helpers for the model's worker threads (the spectrum analyser runs its
// simulation on one): an auto-reset event and a worker thread that is asked to
// stop and then joined. A worker never touches the network, its results or the
// document, which belong to the user-interface thread; it hands its work back
// through a posted call (WM_APP+4) and is stopped and joined before the view or
// the document it posts to goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// An event that releases one waiter per Set and then resets itself. A Set with
// nobody waiting is kept for the next Wait; several such Sets count as one.
class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // Blocks until the event is set, and resets it.
    void Wait();
    // As Wait, for at most the timeout; true when the event was set.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;
};

// Priority of a worker thread relative to the user-interface thread.
enum class WorkerPriority {
    kNormal,
    // Below normal (five steps of the nice value below the starting
    // thread), so that a long calculation leaves the user interface
    // responsive and still goes on on a busy machine; best effort (where the
    // system refuses, the thread runs at normal priority).
    kLower,
};

// Lowers the calling thread's priority below normal; best effort.
void LowerCurrentThreadPriority();

// One worker thread. The body runs on the new thread and should return soon
// after StopRequested() becomes true; it can sleep in WaitForWork(), which
// Wake() and Stop() interrupt. The destructor stops and joins, so a worker held
// by an object never outlives it.
class WorkerThread {
public:
    using Body = std::function<void(WorkerThread& self)>;

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread; false (and nothing started) while an
    // earlier body has not been joined.
    bool Start(Body body, WorkerPriority priority = WorkerPriority::kLower);
    // Asks the body to return and wakes it; does not wait. Any thread.
    void Stop();
    // Waits until the body has returned. A no-op when nothing was started or
    // it was joined already; never call it from the worker itself.
    void Join();
    void StopAndJoin() {
        Stop();
        Join();
    }

    // True from Start until the body returns.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }

    // Gives the worker more work (any thread).
    void Wake() { m_wake.Set(); }
    // Worker side: sleeps until Wake or Stop; false when a stop was requested.
    bool WaitForWork();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    AutoResetEvent m_wake;
};
