// The X display's keyboard set through setxkbmap and the XKB requests of the application's own
// X connection.
#include "harness/display_keyboard.h"

#include "harness/gui_test.h"

#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
// The XKB header names a member after a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <gtest/gtest.h>

#include <cstdlib>

namespace kstest {

namespace {

// Changes the keyboard of the X display for a test and puts it back afterwards. The constructor
// reads the current settings, turns them into setxkbmap arguments kept for the end, and only then
// sets the test's layouts; lock() talks to the server over the application's own connection and
// reads the state back. available_ turns true only when all of this has worked, and both lock()
// and the destructor do nothing without it.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The display's current settings ("layout:     us,ru"), as setxkbmap -query prints them, turned
// into the arguments that set them again.
QStringList restoringArgs(const QString& query)
{
    QStringList args;
    QString options;
    for (const QString& line : query.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The line is cut at its first colon: "layout:     us,ru" becomes the two arguments
        // "-layout" and "us,ru". Lines without a colon and keys not listed below are left out.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            continue;
        }
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QStringLiteral("rules") || key == QStringLiteral("model") ||
            key == QStringLiteral("layout") || key == QStringLiteral("variant")) {
            args << QLatin1Char('-') + key << value;
        } else if (key == QStringLiteral("options")) {
            options = value;
        }
    }
    // An empty option first clears the options the test's layouts may have brought.
    args << QStringLiteral("-option") << QString();
    if (!options.isEmpty()) {
        args << QStringLiteral("-option") << options;
    }
    return args;
}

} // namespace

DisplayKeyboard::DisplayKeyboard(const QString& layouts)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || connection() == nullptr) {
        return;
    }
    tool_ = requiredTool(QStringLiteral("setxkbmap"), "x11-xkb-utils");
    if (tool_.isEmpty()) {
        return;
    }
    QProcess query;
    query.start(tool_, {QStringLiteral("-query")});
    if (!query.waitForFinished(10000) || query.exitCode() != 0) {
        ADD_FAILURE() << "setxkbmap -query failed";
        return;
    }
    // The settings must be saved before the next line replaces them, or the destructor would
    // restore the test's own layouts.
    restore_ = restoringArgs(QString::fromLocal8Bit(query.readAllStandardOutput()));
    available_ = setxkbmap({QStringLiteral("-layout"), layouts, QStringLiteral("-option"), QString()});
}

DisplayKeyboard::~DisplayKeyboard()
{
    if (!available_) {
        return;
    }
    // Unlocking comes while the test's layouts are still set. Group 0 here is the first layout.
    lock(0, false);
    setxkbmap(restore_);
}

bool DisplayKeyboard::setxkbmap(const QStringList& args)
{
    QProcess p;
    p.start(tool_, args);
    // waitForFinished() is also false when the program could not be started. The exit code means
    // something only after a normal exit, so that is tested first.
    const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(done) << "setxkbmap " << args.join(QLatin1Char(' ')).toStdString() << ": "
                      << p.readAllStandardError().toStdString();
    return done;
}

bool DisplayKeyboard::lock(int group, bool capsLock)
{
    xcb_connection_t* c = connection();
    if (!available_ || c == nullptr) {
        return false;
    }
    // This reply belongs to the connection's cache and must not be freed, unlike the replies
    // further down.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
    if (ext == nullptr || ext->present == 0) {
        return false;
    }
    // The server accepts XKB requests only from a client that has announced its version, so this
    // goes first. The reply is awaited and thrown away.
    std::free(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    // The modifier mask names only Lock, so other modifiers stay as they are; caps is either that
    // bit or 0.
    const auto caps = static_cast<std::uint8_t>(capsLock ? XCB_MOD_MASK_LOCK : 0);
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, caps, 1,
                                            static_cast<std::uint8_t>(group), 0, 0, 0));
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    // A request without an error does not prove the state, so the display is asked again. A
    // missing reply counts as not locked, and free() accepts null.
    xcb_xkb_get_state_reply_t* state =
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    const bool locked =
        state != nullptr && state->lockedGroup == group && (state->lockedMods & XCB_MOD_MASK_LOCK) == caps;
    std::free(state);
    return locked;
}

} // namespace kstest
