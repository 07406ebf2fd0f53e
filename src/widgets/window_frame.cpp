#include "widgets/window_frame.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <functional>

#include "widgets/frame_watcher.h"
#include "widgets/x_window.h"

namespace ts {

namespace {

const QString kPlacerName = QStringLiteral("ts-frame-placer");
const QString kScreenKeeperName = QStringLiteral("ts-screen-keeper");

// Where a frame goes, given the frame as it is (or, before the window is
// shown, at its size).
using FramePlace = std::function<QPoint(const QRect& frame)>;

// Puts a shown window's frame where `where` wants it, inside its screen's
// available area, once the window manager has framed it; then goes.
class FramePlacer : public FrameWatcher {
public:
    FramePlacer(QWidget* window, FramePlace where)
        : FrameWatcher(window, kPlacerName), where_(std::move(where)) {}

private:
    void Check() override {
        if (!OnScreen(window_)) return;
        const QRect frame = x::Frame(window_);
        const QPoint target =
            FittedOnScreen(window_, QRect(where_(frame), frame.size()));
        if (frame.topLeft() == target) {
            Finish();
            return;
        }
        // One request per place the window manager chose; one that insists
        // on another place wins after a few.
        if (frame == askedFrom_ || moves_ >= 3) return;
        askedFrom_ = frame;
        ++moves_;
        x::MoveFrame(window_, frame, target);
    }

    FramePlace where_;
    QRect askedFrom_;
    int moves_ = 0;
};

void PlaceFrame(QWidget* window, const FramePlace& where) {
    delete HelperOf<FramePlacer>(window, kPlacerName);
    new FramePlacer(window, where);
    if (OnScreen(window)) return;
    // Not framed yet: its client area goes where the frame it will get puts
    // it (a client position, which every window manager takes as it is).
    const QMargins m = FrameExtents(window);
    const QRect sized(QPoint(), window->size().grownBy(m));
    const QPoint frame = FittedOnScreen(window, QRect(where(sized), sized.size()));
    window->setGeometry(QRect(frame + QPoint(m.left(), m.top()), window->size()));
}

// Each time its window is shown, gives it a placer that keeps the window
// manager's place for it, brought onto the screen.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kScreenKeeperName);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            if (FitsOnScreen()) {
                // Where the window manager puts it: nothing is asked before it
                // is mapped, so it places the window as it places new ones.
                delete HelperOf<FramePlacer>(window_, kPlacerName);
                new FramePlacer(window_, [](const QRect& frame) { return frame.topLeft(); });
            } else {
                // Larger than the screen: some window managers (icewm) put
                // such a window with its title bar above the screen and keep
                // it there; placed before it is mapped, it is taken where
                // asked, centred along the way it fits.
                const QScreen* screen = window_->screen();
                if (screen != nullptr) CentreFrameOn(window_, screen->availableGeometry());
            }
        }
        return false;
    }

private:
    bool FitsOnScreen() {
        const QScreen* screen = window_->screen();
        if (screen == nullptr) return true;
        const QSize frame = window_->size().grownBy(FrameExtents(window_));
        const QSize room = screen->availableGeometry().size();
        return frame.width() <= room.width() && frame.height() <= room.height();
    }

    QWidget* window_;
};

}  // namespace

QMargins FrameExtents(QWidget* window) {
    return OnScreen(window) ? x::Extents(window) : x::RequestedExtents(window);
}

void PlaceFrameAt(QWidget* window, QPoint frameTopLeft) {
    PlaceFrame(window, [frameTopLeft](const QRect&) { return frameTopLeft; });
}

void CentreFrameOn(QWidget* window, const QRect& area) {
    PlaceFrame(window, [area](const QRect& frame) {
        return QPoint(area.x() + (area.width() - frame.width()) / 2,
                      area.y() + (area.height() - frame.height()) / 2);
    });
}

void KeepOnScreen(QWidget* window) {
    if (HelperOf<ScreenKeeper>(window, kScreenKeeperName) == nullptr) new ScreenKeeper(window);
}

void SetNativeBackground(QWidget* window, const QColor& colour) {
    if (!x::OnX()) return;
    // TrueColor: the visual's masks pick the bits.
    x::SetBackground(static_cast<uintptr_t>(window->winId()), colour.rgba());
}

bool WaitUntilShown(QWidget* window, int ms) {
    QPointer<QWidget> guard(window);
    QElapsedTimer clock;
    clock.start();
    auto shown = [&] {
        return OnScreen(window) && HelperOf<FramePlacer>(window, kPlacerName) == nullptr;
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
