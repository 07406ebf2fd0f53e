#include "widgets/window_frame.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindowStateChangeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace ts {

namespace {

// --- What the X window manager says (the desktop's window-manager hints). ---

xcb_connection_t* X11Connection() {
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

// Asks the window manager which frame the not yet mapped `id` will get.
QMargins RequestFrameExtents(xcb_connection_t* c, xcb_window_t id) {
    const xcb_window_t root = RootOf(c, id);
    if (root == XCB_WINDOW_NONE) return {};
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    bool answers = false;
    for (uint32_t a : Property32(c, root, supported, XCB_ATOM_ATOM)) answers = answers || a == request;
    if (!answers) return {};  // no window manager, or one that does not estimate

    std::vector<uint32_t> known = Property32(c, id, extents, XCB_ATOM_CARDINAL);
    if (known.size() == 4) return MarginsOf(known);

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
        if (known.size() == 4) return MarginsOf(known);
        QThread::msleep(2);
    }
    return {};
}

// The helper object of type T named `name` that `window` holds, if any. (They
// are found by name: qobject_cast needs a meta-object they do not have.)
template <typename T>
T* HelperOf(QWidget* window, const QString& name) {
    return dynamic_cast<T*>(window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
}

const QString kPlacerName = QStringLiteral("ts-frame-placer");
const QString kOuterSizeName = QStringLiteral("ts-outer-size");
const QString kFixedSizeName = QStringLiteral("ts-fixed-size-hints");

bool OnScreen(QWidget* window) {
    return window->isVisible() && window->windowHandle() != nullptr &&
           window->windowHandle()->isExposed();
}

// The X server's pixels per logical pixel of `window`: more than one on a
// scaled screen. Positions and sizes here are logical, as Qt's are.
qreal NativeRatio(QWidget* window) { return window->devicePixelRatioF(); }

// The frame of a mapped window as the X server has it now, which may be ahead
// of what Qt has heard; Qt's idea elsewhere.
QRect CurrentFrame(QWidget* window) {
    xcb_connection_t* c = X11Connection();
    if (c == nullptr) return window->frameGeometry();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = RootOf(c, id);
    const XReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr),
        &std::free);
    if (!at) return window->frameGeometry();
    const std::vector<uint32_t> extents =
        Property32(c, id, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    const QMargins m = extents.size() == 4 ? MarginsOf(extents) : QMargins();
    const qreal r = NativeRatio(window);
    return QRect(QPoint(qRound(at->dst_x / r), qRound(at->dst_y / r)), window->size())
        .marginsAdded(m / r);
}

// Asks for the frame of the mapped `window`, now at `frame`, to go to
// `target`. On X the request goes to the server directly: Qt may not have
// heard yet where the window manager put the window and take the move for one
// to where the window already is.
void MoveFrame(QWidget* window, const QRect& frame, QPoint target) {
    xcb_connection_t* c = X11Connection();
    if (c == nullptr) {
        window->move(target);
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const XReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, RootOf(c, id), 0, 0),
                                        nullptr),
        &std::free);
    if (!at) return;
    // The client moves with its frame; the position of a configure request
    // is the client's (static gravity).
    const QPoint client =
        QPoint(at->dst_x, at->dst_y) + (target - frame.topLeft()) * NativeRatio(window);
    const uint32_t values[] = {static_cast<uint32_t>(client.x()),
                               static_cast<uint32_t>(client.y())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

bool NormalState(QWidget* window) {
    return (window->windowState() &
            (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0;
}

// A helper object of a top-level window that looks again at the window
// whenever the window, or the window manager, may have changed its frame:
// at every move, resize, exposure, showing and change of state.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, const QString& name) : QObject(window), window_(window) {
        setObjectName(name);
        window->winId();  // the native window exists before any event is watched
        window->installEventFilter(this);
        if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
    }

protected:
    virtual void Check() = 0;

    // Stops watching; the watcher is gone once the event loop runs again.
    void Finish() {
        window_->removeEventFilter(this);
        if (QWindow* handle = window_->windowHandle()) handle->removeEventFilter(this);
        setParent(nullptr);
        deleteLater();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Expose:
            case QEvent::Show:
            case QEvent::WindowStateChange: Check(); break;
            default: break;
        }
        return false;
    }

    QWidget* window_;
};

// Puts a shown window's frame where `where` wants it, once the window manager
// has framed it; then goes.
class FramePlacer : public FrameWatcher {
public:
    FramePlacer(QWidget* window, std::function<QPoint(QSize)> where)
        : FrameWatcher(window, kPlacerName), where_(std::move(where)) {}

private:
    void Check() override {
        if (!OnScreen(window_)) return;
        const QRect frame = CurrentFrame(window_);
        const QPoint target = where_(frame.size());
        if (frame.topLeft() == target) {
            Finish();
            return;
        }
        // One request per place the window manager chose; one that insists
        // on another place wins after a few.
        if (frame == askedFrom_ || moves_ >= 3) return;
        askedFrom_ = frame;
        ++moves_;
        MoveFrame(window_, frame, target);
    }

    std::function<QPoint(QSize)> where_;
    QRect askedFrom_;
    int moves_ = 0;
};

void PlaceFrame(QWidget* window, const std::function<QPoint(QSize)>& where) {
    delete HelperOf<FramePlacer>(window, kPlacerName);
    new FramePlacer(window, where);
    if (OnScreen(window)) return;
    // Not framed yet: its client area goes where the frame it will get puts
    // it (a client position, which every window manager takes as it is).
    const QMargins m = FrameExtents(window);
    const QPoint frame = where(window->size().grownBy(m));
    window->setGeometry(QRect(frame + QPoint(m.left(), m.top()), window->size()));
}

// Gives a window its outer size when it comes to the normal state from
// maximised or full screen (and when it is first shown in it), however the
// window manager framed it then; sizes the user or the window manager give it
// once it has had that size stand.
class OuterSizeKeeper : public FrameWatcher {
public:
    OuterSizeKeeper(QWidget* window, QSize outer)
        : FrameWatcher(window, kOuterSizeName), outer_(outer) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if ((change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 &&
                NormalState(window_))
                pending_ = true;
        }
        return FrameWatcher::eventFilter(object, event);
    }

private:
    void Check() override {
        if (!pending_ || !OnScreen(window_) || !NormalState(window_)) return;
        // In logical pixels throughout, as Qt has the frame: the window
        // system's pixels may be finer.
        const QSize client = outer_.shrunkBy(FrameExtents(window_));
        if (window_->size() == client)
            pending_ = false;
        else
            window_->resize(client);
    }

    QSize outer_;
    bool pending_ = true;  // the outer size is still to be given
};

// WM_NORMAL_HINTS: flags, then x, y, width, height, minimum, maximum,
// increment, aspects, base size and gravity, 32 bits each.
constexpr uint32_t kResizeIncrement = 1u << 6;
constexpr uint32_t kBaseSize = 1u << 8;
constexpr size_t kSizeHintsLength = 18;

// Takes the resize steps (and the base size they count from) out of the size
// hints Qt wrote for the fixed-size `window`; the window manager reads them
// when it frames the window.
void DropResizeSteps(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t hints = XCB_ATOM_WM_NORMAL_HINTS;
    std::vector<uint32_t> values = Property32(c, window, hints, XCB_ATOM_WM_SIZE_HINTS);
    if (values.size() < kSizeHintsLength || (values[0] & (kResizeIncrement | kBaseSize)) == 0)
        return;
    values[0] &= ~(kResizeIncrement | kBaseSize);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hints, XCB_ATOM_WM_SIZE_HINTS, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

// Mends the size hints of a fixed-size window each time it is shown on a
// scaled screen. Qt writes them just before it maps the window, and the window
// manager reads them as soon as the map reaches it: the X server is held for
// this program alone from the show until they are mended, so the window
// manager only ever reads the mended ones.
class FixedSizeHints : public QObject {
public:
    explicit FixedSizeHints(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kFixedSizeName);
        window->installEventFilter(this);
    }
    ~FixedSizeHints() override { Release(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != window_) return false;
        if (event->type() == QEvent::Show && !event->spontaneous())
            Hold();
        else if (event->type() == QEvent::ShowToParent)
            Release();
        return false;
    }

private:
    void Hold() {
        xcb_connection_t* c = X11Connection();
        if (c == nullptr || NativeRatio(window_) == 1.0 || held_ != nullptr) return;
        held_ = c;
        xcb_grab_server(c);
        // Should the show end without its closing event, the server is let go
        // at the next turn of the event loop all the same.
        QTimer::singleShot(0, this, [this] { Release(); });
    }

    void Release() {
        if (held_ == nullptr) return;
        if (window_->windowHandle() != nullptr)
            DropResizeSteps(held_, static_cast<xcb_window_t>(window_->winId()));
        xcb_ungrab_server(held_);
        xcb_flush(held_);
        held_ = nullptr;
    }

    QWidget* window_;
    xcb_connection_t* held_ = nullptr;
};

}  // namespace

QMargins FrameExtents(QWidget* window) {
    if (OnScreen(window)) {
        const QRect client = window->geometry();
        const QRect frame = window->frameGeometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    xcb_connection_t* c = X11Connection();
    if (c == nullptr) return {};
    return RequestFrameExtents(c, static_cast<xcb_window_t>(window->winId())) /
           NativeRatio(window);
}

void PlaceFrameAt(QWidget* window, QPoint frameTopLeft) {
    PlaceFrame(window, [frameTopLeft](QSize) { return frameTopLeft; });
}

void CentreFrameOn(QWidget* window, const QRect& area) {
    PlaceFrame(window, [area](QSize frame) {
        return QPoint(area.x() + (area.width() - frame.width()) / 2,
                      area.y() + (area.height() - frame.height()) / 2);
    });
}

void SetFixedClientSize(QWidget* window, QSize client) {
    window->setFixedSize(client);
    if (HelperOf<FixedSizeHints>(window, kFixedSizeName) == nullptr) new FixedSizeHints(window);
}

void KeepOuterSize(QWidget* window, QSize outer) {
    delete HelperOf<OuterSizeKeeper>(window, kOuterSizeName);
    new OuterSizeKeeper(window, outer);
    if (NormalState(window)) window->resize(outer.shrunkBy(FrameExtents(window)));
}

void ShowMaximizedAtOnce(QWidget* window) {
    // The client area the window manager will give the maximised window: its
    // screen's work area less the frame.
    const QScreen* screen = window->screen() != nullptr ? window->screen()
                                                        : QGuiApplication::primaryScreen();
    if (screen != nullptr && !window->isVisible()) {
        const QRect client = screen->availableGeometry().marginsRemoved(FrameExtents(window));
        window->setGeometry(client);
    }
    window->showMaximized();
}

void SetNativeBackground(QWidget* window, const QColor& colour) {
    xcb_connection_t* c = X11Connection();
    if (c == nullptr) return;
    const uint32_t pixel = colour.rgba();  // TrueColor: the visual's masks pick the bits
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(window->winId()),
                                 XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(c);
}

bool WaitUntilShown(QWidget* window, int ms) {
    QPointer<QWidget> guard(window);
    QElapsedTimer clock;
    clock.start();
    auto shown = [&] {
        return OnScreen(window) &&
               HelperOf<FramePlacer>(window, kPlacerName) == nullptr;
    };
    while (guard && !shown()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
    if (!guard) return false;
    // Paint what the exposure asked for.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

}  // namespace ts
