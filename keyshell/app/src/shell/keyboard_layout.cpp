// The keyboard-layout provider of the viewer: the current XKB group of the X display the viewer
// runs on, named as its layout names itself, and the Caps Lock state of that display.
#include "app/shell/keyboard_layout.h"

#include <baselib/process_helpers.h>

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
// The XKB header names a member after a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <bit>
#include <cstdlib>
#include <memory>

namespace {

struct FreeReply
{
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// Takes a reply and drops the error the reply call left: a display without a keyboard answers an
// error, and the layout is then unknown. The error is read here, once the call has run.
template <class T> Reply<T> take(T* reply, xcb_generic_error_t** error)
{
    std::free(*error);
    *error = nullptr;
    return Reply<T>(reply);
}

// The X connection the application draws on; null on any other window system (offscreen too).
xcb_connection_t* applicationConnection()
{
    auto* app = qGuiApp;
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// A client speaks XKB once it has said which version it speaks: once per connection.
bool xkbReady(xcb_connection_t* c)
{
    static xcb_connection_t* ready = nullptr;
    if (c == ready) {
        return true;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
    if (ext == nullptr || ext->present == 0) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    const auto use =
        take(xcb_xkb_use_extension_reply(
                 c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), &error),
             &error);
    if (use == nullptr || use->supported == 0) {
        return false;
    }
    ready = c;
    return true;
}

// The name the layout of group (0 to 3) gives itself in the keyboard's keymap ("English (US)");
// empty when the group has none.
QString groupName(xcb_connection_t* c, int group)
{
    xcb_generic_error_t* error = nullptr;
    const auto names =
        take(xcb_xkb_get_names_reply(
                 c, xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_GROUP_NAMES), &error),
             &error);
    const unsigned bit = 1u << group;
    if (names == nullptr || (names->groupNames & bit) == 0) {
        return QString();
    }
    xcb_xkb_get_names_value_list_t values{};
    xcb_xkb_get_names_value_list_unpack(
        xcb_xkb_get_names_value_list(names.get()), names->nTypes, names->indicators, names->virtualMods,
        names->groupNames, names->nKeys, names->nKeyAliases, names->nRadioGroups, names->which, &values);
    // The list holds the names of the groups that have one, in group order.
    const xcb_atom_t atom = values.groups[std::popcount(names->groupNames & (bit - 1u))];
    const auto text = take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), &error), &error);
    if (text == nullptr) {
        return QString();
    }
    return QString::fromLatin1(xcb_get_atom_name_name(text.get()), xcb_get_atom_name_name_length(text.get()));
}

int x11Layout(bool* capsLock)
{
    *capsLock = false;
    // The toolkit's connection belongs to the GUI thread; other threads get the unknown layout.
    xcb_connection_t* c = applicationConnection();
    if (c == nullptr || xcb_connection_has_error(c) != 0 || !xkbReady(c)) {
        return 0;
    }
    xcb_generic_error_t* error = nullptr;
    const auto state =
        take(xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), &error), &error);
    if (state == nullptr) {
        return 0;
    }
    *capsLock = (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
    return keyboardLayoutOfGroupName(groupName(c, state->group & 3));
}

// A layout's own name, or one of its variants' ("Russian (phonetic)").
bool namesLanguage(const QString& name, const QString& language)
{
    return name == language || name.startsWith(language + QStringLiteral(" ("));
}

} // namespace

int keyboardLayoutOfGroupName(const QString& name)
{
    // The US English layout and its variants; English layouts of other countries are others.
    if (name == QStringLiteral("English (US)") || name.startsWith(QStringLiteral("English (US, "))) {
        return 409;
    }
    if (namesLanguage(name, QStringLiteral("Russian"))) {
        return 419;
    }
    if (namesLanguage(name, QStringLiteral("Ukrainian"))) {
        return 422;
    }
    return 0;
}

void installKeyboardLayoutProvider()
{
    setKBLayoutProvider(x11Layout);
}
