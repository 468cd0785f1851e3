#pragma once
// The keyboard's lock keys (caps lock, num lock, scroll lock) as the status
// bar shows them. Qt does not tell them; under X11 the X server's keyboard
// indicators do. A test installs a state of its own.

#include "platform/service_scope.h"

#include <functional>
#include <memory>
#include <optional>

enum class LockKey { Caps, Num, Scroll };

class ILockKeyState {
public:
    virtual ~ILockKeyState() = default;
    // Whether the lock is on; nothing where it cannot be told.
    virtual std::optional<bool> IsOn(LockKey key) = 0;
};

// None installed: the desktop's own state.
ILockKeyState* GetLockKeyState();
void SetLockKeyState(ILockKeyState* state);
using ScopedLockKeyState = ServiceScope<ILockKeyState, &GetLockKeyState, &SetLockKeyState>;

// Through the installed state, else from the X server's indicators of the
// same names ("Caps Lock", "Num Lock", "Scroll Lock"); nothing on another
// platform, or for an indicator the keyboard map does not have.
std::optional<bool> LockKeyOn(LockKey key);

// Tells when the keyboard's lock indicators change: the X server's XKB
// indicator notifications, which come with the events and cost no request.
// It tells from inside the event's handling, where no request should be
// made: the listener reads the locks later. Where the desktop sends no such
// news (no X server, no XKB) it never tells.
class LockIndicatorWatch {
public:
    explicit LockIndicatorWatch(std::function<void()> changed);
    ~LockIndicatorWatch();
    LockIndicatorWatch(const LockIndicatorWatch&) = delete;
    LockIndicatorWatch& operator=(const LockIndicatorWatch&) = delete;

    // Whether the desktop sends the news.
    bool Active() const { return m_filter != nullptr; }

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};
