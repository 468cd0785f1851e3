#include "platform/deferred_calls.h"

#include <algorithm>
#include <utility>

namespace {
// Each thread posts to the queue installed on it: a design opened on a
// worker (a study's private copy) runs its passes on that worker's queue,
// never on the user-interface thread's.
thread_local DeferredCalls* g_deferredCalls = nullptr;
} // namespace

void SetDeferredCalls(DeferredCalls* calls) {
    g_deferredCalls = calls;
}

DeferredCalls* GetDeferredCalls() {
    return g_deferredCalls;
}

DeferredCalls::DeferredCalls(std::function<void()> wake) : m_wake(std::move(wake)) {}

void DeferredCalls::Wake() {
    if (m_wake) m_wake();
}

bool DeferredCalls::Post(Key key, std::function<void()> call) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (IsWaiting(key)) return false;
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back({key, std::move(call)});
    if (wasEmpty) Wake();
    return true;
}

bool DeferredCalls::PostFromAnyThread(Key key, std::function<void()> call) {
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_foreignMutex);
        if (std::any_of(m_foreign.begin(), m_foreign.end(), [key](const Entry& e) { return e.key == key; }))
            return false;
        wasEmpty = m_foreign.empty();
        m_foreign.push_back({key, std::move(call)});
    }
    if (wasEmpty) Wake();
    return true;
}

void DeferredCalls::TakeForeignCalls() {
    // Most flushes find nothing posted from another thread: they take the
    // lock and make no queue (a queue allocates even when empty).
    std::unique_lock<std::mutex> lock(m_foreignMutex);
    if (m_foreign.empty()) return;
    std::deque<Entry> taken;
    taken.swap(m_foreign);
    lock.unlock();
    for (Entry& e : taken) {
        const Key key = e.key;
        if (std::none_of(m_queue.begin(), m_queue.end(), [key](const Entry& w) { return w.key == key; }))
            m_queue.push_back(std::move(e));
    }
}

void DeferredCalls::Withdraw(const void* owner) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    auto ofOwner = [owner](const Entry& e) { return e.key.owner == owner; };
    std::erase_if(m_queue, ofOwner);
    std::lock_guard<std::mutex> lock(m_foreignMutex);
    std::erase_if(m_foreign, ofOwner);
}

bool DeferredCalls::IsWaiting(Key key) const {
    auto same = [key](const Entry& e) { return e.key == key; };
    if (std::any_of(m_queue.begin(), m_queue.end(), same)) return true;
    std::lock_guard<std::mutex> lock(m_foreignMutex);
    return std::any_of(m_foreign.begin(), m_foreign.end(), same);
}

bool DeferredCalls::RunNow(Key key) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [key](const Entry& e) { return e.key == key; });
    if (it == m_queue.end()) return false;
    std::function<void()> call = std::move(it->call);
    m_queue.erase(it);
    call();
    return true;
}

std::size_t DeferredCalls::WaitingCount() const {
    std::lock_guard<std::mutex> lock(m_foreignMutex);
    return m_queue.size() + m_foreign.size();
}

int DeferredCalls::Flush() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    int ran = 0;
    TakeForeignCalls();
    while (!m_queue.empty()) {
        std::function<void()> call = std::move(m_queue.front().call);
        m_queue.pop_front();
        ++ran;
        try {
            call();
        } catch (...) {
            // The calls behind it still run, at the next turn of whoever flushes.
            if (WaitingCount() > 0) Wake();
            throw;
        }
    }
    return ran;
}
