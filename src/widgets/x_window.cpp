#include "widgets/x_window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ts::x {

namespace {

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The atoms asked for most, asked once per connection.
xcb_atom_t ExtentsAtom(xcb_connection_t* c) {
    static xcb_connection_t* of = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (of != c) {
        atom = Atom(c, "_NET_FRAME_EXTENTS");
        of = c;
    }
    return atom;
}

// The 32-bit values of a window property of the given type; empty when unset.
std::vector<uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type) {
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    const XReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return reply ? reply->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// _NET_FRAME_EXTENTS is left, right, top, bottom.
QMargins MarginsOf(const std::vector<uint32_t>& extents) {
    return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                    static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

// The X server's pixels per logical pixel of `window`: more than one on a
// scaled screen.
qreal NativeRatio(QWidget* window) { return window->devicePixelRatioF(); }

xcb_window_t IdOf(QWidget* window) { return static_cast<xcb_window_t>(window->winId()); }

// Where the client area of `id` is on its root window, in the server's pixels.
std::optional<QPoint> ClientOrigin(xcb_connection_t* c, xcb_window_t id) {
    const XReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, RootOf(c, id), 0, 0),
                                        nullptr),
        &std::free);
    if (!at) return std::nullopt;
    return QPoint(at->dst_x, at->dst_y);
}

}  // namespace

bool OnX() { return Connection() != nullptr; }

QMargins Extents(QWidget* window) {
    if (xcb_connection_t* c = Connection()) {
        const std::vector<uint32_t> extents =
            Property32(c, IdOf(window), ExtentsAtom(c), XCB_ATOM_CARDINAL);
        if (extents.size() == 4) return MarginsOf(extents) / NativeRatio(window);
    }
    // A window manager that does not say (weston's): the frame Qt finds
    // around the window.
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

QMargins RequestedExtents(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return {};
    const xcb_window_t id = IdOf(window);
    const xcb_window_t root = RootOf(c, id);
    if (root == XCB_WINDOW_NONE) return {};
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = ExtentsAtom(c);
    bool answers = false;
    for (uint32_t a : Property32(c, root, supported, XCB_ATOM_ATOM)) answers = answers || a == request;
    if (!answers) return {};  // no window manager, or one that does not estimate

    const qreal r = NativeRatio(window);
    std::vector<uint32_t> known = Property32(c, id, extents, XCB_ATOM_CARDINAL);
    if (known.size() == 4) return MarginsOf(known) / r;

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // The window manager answers by setting the property; it does so at once,
    // so a short bounded wait is enough.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
        known = Property32(c, id, extents, XCB_ATOM_CARDINAL);
        if (known.size() == 4) return MarginsOf(known) / r;
        QThread::msleep(2);
    }
    return {};
}

QRect Frame(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return window->frameGeometry();
    const std::optional<QPoint> at = ClientOrigin(c, IdOf(window));
    if (!at) return window->frameGeometry();
    const qreal r = NativeRatio(window);
    return QRect(QPoint(qRound(at->x() / r), qRound(at->y() / r)), window->size())
        .marginsAdded(Extents(window));
}

void MoveFrame(QWidget* window, const QRect& frame, QPoint target) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) {
        window->move(target);
        return;
    }
    // The request goes to the server directly: Qt may not have heard yet
    // where the window manager put the window and take the move for one to
    // where the window already is.
    const xcb_window_t id = IdOf(window);
    const std::optional<QPoint> at = ClientOrigin(c, id);
    if (!at) return;
    // The client moves with its frame; the position of a configure request
    // is the client's (static gravity).
    const QPoint client = *at + (target - frame.topLeft()) * NativeRatio(window);
    const uint32_t values[] = {static_cast<uint32_t>(client.x()),
                               static_cast<uint32_t>(client.y())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

bool IsExtentsChange(const void* event, uintptr_t id) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(event);
    return p->window == id && p->atom == ExtentsAtom(c);
}

// WM_NORMAL_HINTS: flags, then x, y, width, height, minimum, maximum,
// increment, aspects, base size and gravity, 32 bits each.
void DropResizeSteps(uintptr_t id) {
    constexpr uint32_t kResizeIncrement = 1u << 6;
    constexpr uint32_t kBaseSize = 1u << 8;
    constexpr size_t kSizeHintsLength = 18;
    xcb_connection_t* c = Connection();
    if (c == nullptr) return;
    const auto window = static_cast<xcb_window_t>(id);
    const xcb_atom_t hints = XCB_ATOM_WM_NORMAL_HINTS;
    std::vector<uint32_t> values = Property32(c, window, hints, XCB_ATOM_WM_SIZE_HINTS);
    if (values.size() < kSizeHintsLength || (values[0] & (kResizeIncrement | kBaseSize)) == 0)
        return;
    values[0] &= ~(kResizeIncrement | kBaseSize);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hints, XCB_ATOM_WM_SIZE_HINTS, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

void SetBackground(uintptr_t id, uint32_t pixel) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return;
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(id), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(c);
}

void GrabServer() {
    if (xcb_connection_t* c = Connection()) xcb_grab_server(c);
}

void UngrabServer() {
    if (xcb_connection_t* c = Connection()) {
        xcb_ungrab_server(c);
        xcb_flush(c);
    }
}

}  // namespace ts::x
