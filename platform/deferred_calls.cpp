#include "platform/deferred_calls.h"

#include <algorithm>
#include <utility>

namespace {
DeferredCalls* g_deferredCalls = nullptr;
}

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

void DeferredCalls::Withdraw(const void* owner) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    std::erase_if(m_queue, [owner](const Entry& e) { return e.key.owner == owner; });
}

bool DeferredCalls::IsWaiting(Key key) const {
    return std::any_of(m_queue.begin(), m_queue.end(), [key](const Entry& e) { return e.key == key; });
}

std::size_t DeferredCalls::WaitingCount() const {
    return m_queue.size();
}

int DeferredCalls::Flush() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    int ran = 0;
    while (!m_queue.empty()) {
        std::function<void()> call = std::move(m_queue.front().call);
        m_queue.pop_front();
        ++ran;
        try {
            call();
        } catch (...) {
            // The calls behind it still run, at the next turn of whoever flushes.
            if (!m_queue.empty()) Wake();
            throw;
        }
    }
    return ran;
}
