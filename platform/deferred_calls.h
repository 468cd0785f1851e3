#pragma once
// Work asked for during a user action that must run after it, once: the
// recalculation pass of the edits made in one action, a "Recalc All" that a
// dialog asks for. The model posts such a call; the queue runs it later, on
// the thread that owns the queue (the user-interface thread), never inside the
// call that posted it. A call posted again while it still waits runs once, at
// its first place in the queue, so several edits of one action share a pass.
//
// The program installs a queue whose wake-up makes its event loop flush it; a
// test or any code without windows installs one and flushes it itself. Either
// way the calls run in the same order. Without an installed queue the poster
// runs its work at once.
//
//   DeferredCalls calls;
//   ScopedDeferredCalls installed(&calls);
//   parameter.ApplyUserValue(30e3, false, true);  // posts the pass
//   calls.Flush();                                 // the pass runs here
//
// A queue outlives everything that posts to it; a poster that goes before its
// calls ran withdraws them (Withdraw). A worker thread asks for work on the
// queue's thread with PostFromAnyThread; such calls join the queue at the
// start of a Flush (one posted while a flush runs waits for the next, which
// its wake-up asked for).

#include "platform/service_scope.h"
#include "platform/thread_owner.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class DeferredCalls {
public:
    // Which call: the object that posts it and which of its calls it is.
    struct Key {
        const void* owner;
        int what;
        bool operator==(const Key&) const = default;
    };

    // The wake-up runs whenever a call is queued into an empty queue (and
    // again when a Flush that threw left calls waiting): the program lets its
    // event loop call Flush. Without one, nothing runs until Flush is called.
    explicit DeferredCalls(std::function<void()> wake = {});
    DeferredCalls(const DeferredCalls&) = delete;
    DeferredCalls& operator=(const DeferredCalls&) = delete;

    // Queues the call unless a call with the same key waits already (that one
    // keeps its place); true when this one was queued.
    bool Post(Key key, std::function<void()> call);
    // The same from any thread: the call joins the queue when the queue's
    // thread next starts a flush, and the wake-up runs on the calling thread
    // (the program's wake-up is safe there).
    bool PostFromAnyThread(Key key, std::function<void()> call);
    // Drops every waiting call of the owner; an owner that goes calls this.
    void Withdraw(const void* owner);
    bool IsWaiting(Key key) const;
    // Runs the waiting call of the key now, out of its turn (it leaves the
    // queue first); false when none waits. A command that must see the
    // passes of what came before it done runs them so.
    bool RunNow(Key key);
    std::size_t WaitingCount() const;

    // Runs the waiting calls in order, and those they post, until none waits;
    // answers how many ran. A call leaves the queue before it runs, so a call
    // may post itself again and a nested Flush (an event loop run inside a
    // call) goes on with the next one. A call that throws passes its exception
    // on to the caller; the calls behind it keep waiting.
    int Flush();

private:
    struct Entry {
        Key key;
        std::function<void()> call;
    };
    void Wake();
    // Moves the calls posted from other threads behind the waiting ones.
    void TakeForeignCalls();

    std::deque<Entry> m_queue;
    std::function<void()> m_wake;
    ThreadOwner m_owner;
    // Calls posted from other threads, not yet in the queue.
    mutable std::mutex m_foreignMutex;
    std::deque<Entry> m_foreign; // guarded by m_foreignMutex
};

// The calling thread's queue: none (null) until the program, a test or a
// worker that computes a design of its own installs one on that thread.
void SetDeferredCalls(DeferredCalls* calls);
DeferredCalls* GetDeferredCalls();
using ScopedDeferredCalls = ServiceScope<DeferredCalls, &GetDeferredCalls, &SetDeferredCalls>;
