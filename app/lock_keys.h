#pragma once
// The keyboard's lock keys (caps lock, num lock, scroll lock) as the status
// bar shows them. Qt does not tell them; under X11 the X server's keyboard
// indicators do. A test installs a state of its own.

#include "platform/service_scope.h"

#include <array>
#include <cstdint>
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

// Tells when the keyboard's lock indicators change, and what they are: the
// X server's XKB indicator notifications, which come with the events and
// cost no request, carry the state of every indicator in one word. The
// indices of the three in that word are looked up once, at start. It tells
// from inside the event's handling: the listener shows the locks later.
// Where the desktop sends no such news (no X server, no XKB) it never tells.
class LockIndicatorWatch {
public:
    // Bit positions of caps, num and scroll lock in the state word; none for
    // an indicator the keyboard map does not have.
    using Indices = std::array<std::optional<int>, 3>;

    explicit LockIndicatorWatch(std::function<void()> changed);
    ~LockIndicatorWatch();
    LockIndicatorWatch(const LockIndicatorWatch&) = delete;
    LockIndicatorWatch& operator=(const LockIndicatorWatch&) = delete;

    // Whether the news is watched.
    bool Active() const { return m_eventBase >= 0; }
    // Takes the news of XKB events numbered from eventBase, the indicators
    // at the indices, in the state the word gives: what the constructor does
    // once it has asked the X server.
    void Watch(int eventBase, const Indices& indices, std::uint32_t state);
    // The lock as the last news told it; nothing when not watched or for an
    // indicator the map does not have.
    std::optional<bool> IsOn(LockKey key) const;
    // An X event as the connection delivers it (at least 32 bytes): true when
    // it was the indicators' news, which was taken and told.
    bool TakeEvent(const unsigned char* event);

private:
    class Filter;
    std::function<void()> m_changed;
    int m_eventBase = -1;
    Indices m_indices;
    std::uint32_t m_state = 0;
    std::unique_ptr<Filter> m_filter;
};
