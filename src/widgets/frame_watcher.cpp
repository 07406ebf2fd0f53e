#include "widgets/frame_watcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "widgets/screen_fit.h"
#include "widgets/x_window.h"

namespace ts {

FrameWatcher::FrameWatcher(QWidget* window, const QString& name)
    : QObject(window), window_(window) {
    setObjectName(name);
    id_ = static_cast<uintptr_t>(window->winId());  // the native window exists before any event
    window->installEventFilter(this);
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameWatcher::~FrameWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void FrameWatcher::Finish() {
    finished_ = true;
    window_->removeEventFilter(this);
    if (QWindow* handle = window_->windowHandle()) handle->removeEventFilter(this);
    QCoreApplication::instance()->removeNativeEventFilter(this);
    setParent(nullptr);
    deleteLater();
}

bool FrameWatcher::eventFilter(QObject*, QEvent* event) {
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

bool FrameWatcher::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    // Qt hears nothing of new frame extents until it next asks. Looked at
    // once the event is handled: the window is not to change inside Qt's
    // dispatch of an X event.
    if (!finished_ && type == "xcb_generic_event_t" && x::IsExtentsChange(message, id_))
        QTimer::singleShot(0, this, [this] {
            if (!finished_) ExtentsChanged();
        });
    return false;
}

bool OnScreen(QWidget* window) {
    return window->isVisible() && window->windowHandle() != nullptr &&
           window->windowHandle()->isExposed();
}

bool NormalState(QWidget* window) {
    return (window->windowState() &
            (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0;
}

QPoint FittedOnScreen(QWidget* window, const QRect& frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return frame.topLeft();
    const QRect a = screen->availableGeometry();
    const ScreenPoint p = FitInside({frame.x(), frame.y()}, frame.width(), frame.height(),
                                    {a.x(), a.y(), a.width(), a.height()});
    return {p.x, p.y};
}

}  // namespace ts
