#include "app/lock_keys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <cstring>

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

namespace {

// XKB's kind of event for a change of the indicators' state, and where the
// event carries the state word (after type, kind, sequence, time, device).
constexpr unsigned char kIndicatorStateNotify = 4;
constexpr int kStateOffset = 12;

} // namespace

class LockIndicatorWatch::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(LockIndicatorWatch& watch) : m_watch(watch) {}
    ~Filter() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" && message)
            m_watch.TakeEvent(static_cast<const unsigned char*>(message));
        return false;
    }

private:
    LockIndicatorWatch& m_watch;
};

LockIndicatorWatch::LockIndicatorWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
#ifdef QEL_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) return;
    // Only the indicators' news is asked for; what else the program has
    // asked of XKB stays as it is.
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask))
        return;
    // The three indices and their states, once: the news says the rest.
    Indices indices;
    std::uint32_t state = 0;
    const char* const names[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i) {
        // Only the atom of an indicator the server knows already: no new atom.
        const Atom atom = XInternAtom(display, names[i], True);
        int index = 0;
        Bool on = False;
        if (atom == None || !XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr)) continue;
        if (index < 0 || index >= 32) continue;
        indices[i] = index;
        if (on) state |= 1u << index;
    }
    XFlush(display);
    Watch(eventBase, indices, state);
#endif
}

LockIndicatorWatch::~LockIndicatorWatch() = default;

void LockIndicatorWatch::Watch(int eventBase, const Indices& indices, std::uint32_t state) {
    m_eventBase = eventBase;
    m_indices = indices;
    m_state = state;
    if (!m_filter && qApp) {
        m_filter = std::make_unique<Filter>(*this);
        qApp->installNativeEventFilter(m_filter.get());
    }
}

std::optional<bool> LockIndicatorWatch::IsOn(LockKey key) const {
    const std::optional<int>& index = m_indices[static_cast<int>(key)];
    if (!Active() || !index) return std::nullopt;
    return ((m_state >> *index) & 1u) != 0;
}

bool LockIndicatorWatch::TakeEvent(const unsigned char* event) {
    // An X event: its type in the first byte (the top bit marks a sent
    // one), an XKB event's own kind in the second.
    if (!Active() || !event || (event[0] & 0x7f) != m_eventBase || event[1] != kIndicatorStateNotify)
        return false;
    std::memcpy(&m_state, event + kStateOffset, sizeof m_state);
    if (m_changed) m_changed();
    return true;
}
