#pragma once
// The helper objects the toolkit gives a top-level window to place and size
// it by its frame: each looks again at the window whenever the window, or the
// window manager, may have changed its frame (a move, resize, exposure,
// showing, change of state, or new frame extents from the window manager).

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

namespace ts {

class FrameWatcher : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatcher(QWidget* window, const QString& name);
    ~FrameWatcher() override;

protected:
    virtual void Check() = 0;
    // The window manager gave the window a frame of other extents.
    virtual void ExtentsChanged() { Check(); }

    // Stops watching; the watcher is gone once the event loop runs again.
    void Finish();

    bool eventFilter(QObject* object, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    QWidget* window_;

private:
    uintptr_t id_;
    bool finished_ = false;
};

// The helper of type T named `name` that `window` holds, if any. (They are
// found by name: qobject_cast needs a meta-object they do not have.)
template <typename T>
T* HelperOf(QWidget* window, const QString& name) {
    return dynamic_cast<T*>(window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
}

// Whether `window` is shown and exposed.
bool OnScreen(QWidget* window);

// Whether `window` is neither maximised, minimised nor full screen.
bool NormalState(QWidget* window);

// The top-left the frame `frame` of `window` takes to lie wholly in its
// screen's available area, moved in as little as needed (screen_fit.h).
QPoint FittedOnScreen(QWidget* window, const QRect& frame);

}  // namespace ts
