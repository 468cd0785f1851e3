#pragma once
// Test support: a gate that holds the traces reaching it until the test
// opens it, and a trace source that takes each trace of another through
// such a gate. Both are shared with the traces, which may outlive the
// worker that started them.

#include "linksim/specan/specan_traces.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class Gate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    // Waits until a trace is held at the gate.
    bool WaitForHeld(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_waiting = 0;
};

// Another source's traces, each through the gate first once `free` of
// them have passed.
class GatedTraces : public ISpecAnTraceSource {
public:
    GatedTraces(std::shared_ptr<const ISpecAnTraceSource> traces, std::shared_ptr<Gate> gate, int free = 0)
        : m_traces(std::move(traces)), m_gate(std::move(gate)), m_free(free) {}
    int GetPeriodLength() const override { return m_traces->GetPeriodLength(); }
    std::shared_ptr<const SpecAnTraceSum> AddTrace(const SpecAnTraceSum& sum, int offset,
                                                   SpecAnTraceScratch& scratch) const override {
        if (m_started.fetch_add(1) >= m_free) m_gate->Pass();
        auto next = m_traces->AddTrace(sum, offset, scratch);
        finished.fetch_add(1);
        return next;
    }
    mutable std::atomic<int> finished{0};

private:
    std::shared_ptr<const ISpecAnTraceSource> m_traces;
    std::shared_ptr<Gate> m_gate;
    int m_free;
    mutable std::atomic<int> m_started{0};
};
