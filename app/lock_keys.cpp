#include "app/lock_keys.h"

#include <QGuiApplication>

#ifdef QEL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// After every Qt header: Xlib defines names (KeyPress, None, Bool) that Qt uses.
#include <X11/XKBlib.h>
#endif

namespace {

ILockKeyState* g_state = nullptr;

#ifdef QEL_HAVE_X11
std::optional<bool> X11IndicatorOn(const char* name) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    // Only the atom of an indicator the server knows already: no new atom.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return std::nullopt;
    int index = 0;
    Bool state = False;
    if (!XkbGetNamedIndicator(display, atom, &index, &state, nullptr, nullptr)) return std::nullopt;
    return state != False;
}
#endif

} // namespace

ILockKeyState* GetLockKeyState() {
    return g_state;
}

void SetLockKeyState(ILockKeyState* state) {
    g_state = state;
}

std::optional<bool> LockKeyOn(LockKey key) {
    if (g_state) return g_state->IsOn(key);
#ifdef QEL_HAVE_X11
    switch (key) {
    case LockKey::Caps:
        return X11IndicatorOn("Caps Lock");
    case LockKey::Num:
        return X11IndicatorOn("Num Lock");
    case LockKey::Scroll:
        return X11IndicatorOn("Scroll Lock");
    }
#endif
    return std::nullopt;
}
