#pragma once
// The keyboard's lock keys (caps lock, num lock, scroll lock) as the status
// bar shows them. Qt does not tell them; under X11 the X server's keyboard
// indicators do. A test installs a state of its own.

#include "platform/service_scope.h"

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
