#pragma once
// The thread an object belongs to. The network, its results and the document
// belong to the user-interface thread: they take no lock, so any other thread
// that reaches them races with it. Debug builds assert the owner thread where
// the work of a pass is requested; release builds check nothing.

#include <cassert>
#include <thread>

class ThreadOwner {
public:
    // Owned by the thread that constructs it.
    ThreadOwner() : m_owner(std::this_thread::get_id()) {}
    bool IsCurrentThread() const { return std::this_thread::get_id() == m_owner; }

private:
    std::thread::id m_owner;
};

#define QEL_ASSERT_OWNER_THREAD(owner)                                                                       \
    assert((owner).IsCurrentThread() && "called from a thread other than the one that owns the object")
