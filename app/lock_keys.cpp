#include "app/lock_keys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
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

// ---- LockIndicatorWatch ----

#ifdef QEL_HAVE_X11
class LockIndicatorWatch::Filter : public QAbstractNativeEventFilter {
public:
    Filter(int eventBase, std::function<void()> changed)
        : m_eventBase(eventBase), m_changed(std::move(changed)) {}
    ~Filter() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        // An X event: its type in the first byte (the top bit marks a sent
        // one), an XKB event's own kind in the second.
        const auto* bytes = static_cast<const unsigned char*>(message);
        if ((bytes[0] & 0x7f) != m_eventBase || bytes[1] != XkbIndicatorStateNotify) return false;
        m_changed();
        return false;
    }

private:
    int m_eventBase;
    std::function<void()> m_changed;
};

LockIndicatorWatch::LockIndicatorWatch(std::function<void()> changed) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) return;
    // Only the indicators' news is asked for; what else the program has
    // asked of XKB stays as it is.
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask))
        return;
    XFlush(display);
    m_filter = std::make_unique<Filter>(eventBase, std::move(changed));
    qApp->installNativeEventFilter(m_filter.get());
}
#else
class LockIndicatorWatch::Filter {};

LockIndicatorWatch::LockIndicatorWatch(std::function<void()>) {}
#endif

LockIndicatorWatch::~LockIndicatorWatch() = default;
