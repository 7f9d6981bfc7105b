// Frame extents set on the tests' windows through the X connection of the application.
#include "harness/window_frames.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kstest {

namespace {

// The delay a window manager takes to frame a window it was asked to map.
constexpr int kFramingDelayMs = 50;

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Reports the frame of the window as a window manager does: its extents, then a configure
// notice of its place, on which the toolkit reads them again.
void frameWindow(QWidget* window, const QMargins& frame)
{
    xcb_connection_t* c = connection();
    if (c == nullptr || window->windowHandle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::uint32_t extents[4] = {
        static_cast<std::uint32_t>(frame.left()), static_cast<std::uint32_t>(frame.right()),
        static_cast<std::uint32_t>(frame.top()), static_cast<std::uint32_t>(frame.bottom())};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents);
    const QRect g = window->geometry();
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = id;
    notice.window = id;
    notice.x = static_cast<std::int16_t>(g.x());
    notice.y = static_cast<std::int16_t>(g.y());
    notice.width = static_cast<std::uint16_t>(g.width());
    notice.height = static_cast<std::uint16_t>(g.height());
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
    xcb_flush(c);
}

} // namespace

WindowFrames::WindowFrames(QMargins frame) : frame_(frame)
{
    xcb_connection_t* c = connection();
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || c == nullptr) {
        return;
    }
    active_ = true;
    // The toolkit reads frame extents only from a window manager that says it sets them.
    const xcb_atom_t supported = atom(c, "_NET_FRAME_EXTENTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootWindow(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        1, &supported);
    xcb_flush(c);
    qApp->installEventFilter(this);
}

WindowFrames::~WindowFrames()
{
    if (!active_) {
        return;
    }
    qApp->removeEventFilter(this);
    xcb_connection_t* c = connection();
    xcb_delete_property(c, rootWindow(c), atom(c, "_NET_SUPPORTED"));
    xcb_flush(c);
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
            !widget->testAttribute(Qt::WA_DontShowOnScreen)) {
            QPointer<QWidget> shown(widget);
            const QMargins frame = frame_;
            QTimer::singleShot(kFramingDelayMs, this, [shown, frame] {
                if (!shown.isNull() && shown->isVisible()) {
                    frameWindow(shown, frame);
                }
            });
        }
    }
    return false;
}

} // namespace kstest
