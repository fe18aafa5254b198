/*
 * Asks the X server, over the connection Qt already holds, whether three named indicators are lit;
 * without X11 support in the build or an X11 connection, the result is an empty optional.
 */
#include "platform/qt/LockKeys.h"

#include <QGuiApplication>

#ifdef WIXEN_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace {

#ifdef WIXEN_HAVE_X11
// Whether the named XKB indicator ("Caps Lock", ...) is lit; false where the
// keymap has no such indicator.
bool IndicatorOn(Display *display, const char *name)
{
    // True means look up only: a name no client has interned gives None instead of creating an
    // atom.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return false;
    }
    Bool on = False;
    // The return value says whether the indicator was found; its lit state arrives in `on`.
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
        return false;
    }
    return on;
}

Display *X11Display()
{
    auto *application = qGuiApp;
    if (!application) {
        return nullptr;
    }
    // Null when Qt runs on another platform, such as Wayland. The display belongs to Qt, so it
    // must not be closed here.
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
#endif

} // namespace

std::optional<LockKeyState> ReadLockKeys()
{
#ifdef WIXEN_HAVE_X11
    if (Display *display = X11Display()) {
        LockKeyState state;
        state.capsLock = IndicatorOn(display, "Caps Lock");
        state.numLock = IndicatorOn(display, "Num Lock");
        state.scrollLock = IndicatorOn(display, "Scroll Lock");
        return state;
    }
#endif
    return std::nullopt;
}
