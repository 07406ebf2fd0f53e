// The sizes of top-level windows as the window manager frames them: the outer
// size of the normal state, the least client size, fixed sizes on scaled
// screens and the maximised start (declared in window_frame.h).

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cmath>

#include "widgets/frame_watcher.h"
#include "widgets/window_frame.h"
#include "widgets/x_window.h"

namespace ts {

namespace {

const QString kOuterSizeName = QStringLiteral("ts-outer-size");
const QString kMinimumSizeName = QStringLiteral("ts-minimum-size");
const QString kFixedSizeName = QStringLiteral("ts-fixed-size-hints");

// Gives a window its outer size when it comes to the normal state from
// maximised or full screen (and when it is first shown in it), by the frame
// the window manager gives the normal window, and brings that frame onto the
// screen should the window manager have left it partly off; sizes the user or
// the window manager give it once it has had that size stand.
//
// The frame of the normal window is known only once the window manager has
// framed it anew, which some (openbox, xfwm4) do after the state has changed,
// the frame of a maximised window being smaller there; and some answer a
// request of the moment before with its size after a later one. So for a
// moment after the change the window is held at its outer size by the extents
// the X server has for its frame then, and on the screen, looked at whenever
// something changes and every few tens of milliseconds (the window manager
// tells the window nothing of a frame moved or framed anew). A size that none
// of this explains (not one it was given or had maximised, the extents
// unchanged) is the user's or the window manager's own, and stands.
class OuterSizeKeeper : public FrameWatcher {
public:
    OuterSizeKeeper(QWidget* window, QSize outer)
        : FrameWatcher(window, kOuterSizeName), outer_(outer) {
        connect(&holding_, &QTimer::timeout, this, [this] {
            if (OnScreen(window_) && NormalState(window_)) Hold();
        });
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if ((change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 &&
                NormalState(window_)) {
                pending_ = true;
                explained_ = {window_->size()};
            }
        }
        return FrameWatcher::eventFilter(object, event);
    }

private:
    void Check() override {
        if (!OnScreen(window_) || !NormalState(window_)) return;
        if (pending_) {
            pending_ = false;
            sized_ = false;
            sizeStands_ = false;
            resizes_ = 0;
            moves_ = 0;
            asked_.invalidate();
            holdingFor_.start();
            holding_.start(40);
        }
        if (holding_.isActive()) Hold();
    }

    void Hold() {
        if (holdingFor_.elapsed() > kHoldMs) {
            holding_.stop();
            return;
        }
        // In logical pixels throughout, as Qt has the frame: the window
        // system's pixels may be finer.
        const QMargins extents = x::Extents(window_);
        const QSize client = outer_.shrunkBy(extents);
        const QSize now = window_->size();
        if (now != client && !sizeStands_) {
            const bool explained =
                !sized_ || extents != usedExtents_ || explained_.contains(now);
            // Someone else's size stands; the frame is still kept on the screen.
            if (!explained) sizeStands_ = true;
        }
        if (now != client && !sizeStands_) {
            if (resizes_ < kMostRequests) {
                ++resizes_;
                Give(client, extents);
                window_->resize(client);
            }
            return;
        }
        if (!sized_) Give(client, extents);
        const QRect frame = x::Frame(window_);
        const QPoint target = FittedOnScreen(window_, frame);
        if (frame.topLeft() == target || moves_ >= kMostRequests) return;
        // A move at a time: the window manager is given time to answer.
        if (asked_.isValid() && asked_.elapsed() < 200) return;
        asked_.start();
        ++moves_;
        x::MoveFrame(window_, frame, target);
    }

    void Give(QSize client, const QMargins& extents) {
        sized_ = true;
        usedExtents_ = extents;
        explained_.push_back(client);
    }

    static constexpr int kHoldMs = 1500;
    static constexpr int kMostRequests = 6;

    QSize outer_;
    bool pending_ = true;   // the outer size is still to be given
    bool sized_ = false;    // given its size since it came to the normal state
    bool sizeStands_ = false;  // given another size since, by someone else
    QMargins usedExtents_;  // the extents it was last given its size by
    QList<QSize> explained_;  // sizes it was given, or had maximised, since then
    QTimer holding_;        // while active, the window is held at its size, on the screen
    QElapsedTimer holdingFor_;
    QElapsedTimer asked_;   // since the last move asked for
    int resizes_ = 0;
    int moves_ = 0;
};

// Gives a window back its least client size whenever the window manager gives
// it less (some, as icewm, grant any size a configure request asks for). On a
// screen of a fractional scale a window manager that sizes in the steps Qt
// gives it may land a logical pixel short of any size asked for: that much is
// left as it is.
class MinimumSizeKeeper : public FrameWatcher {
public:
    explicit MinimumSizeKeeper(QWidget* window) : FrameWatcher(window, kMinimumSizeName) {}

private:
    void Check() override {
        if (!OnScreen(window_) || !NormalState(window_)) return;
        const qreal ratio = window_->devicePixelRatioF();
        const int slack = ratio == std::floor(ratio) ? 0 : 1;
        const QSize least = window_->minimumSize();
        const QSize now = window_->size();
        if (now.width() < least.width() - slack || now.height() < least.height() - slack)
            window_->resize(now.expandedTo(least));
    }
};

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
        if (!x::OnX() || window_->devicePixelRatioF() == 1.0 || held_) return;
        held_ = true;
        x::GrabServer();
        // Should the show end without its closing event, the server is let go
        // at the next turn of the event loop all the same.
        QTimer::singleShot(0, this, [this] { Release(); });
    }

    void Release() {
        if (!held_) return;
        if (window_->windowHandle() != nullptr)
            x::DropResizeSteps(static_cast<uintptr_t>(window_->winId()));
        x::UngrabServer();
        held_ = false;
    }

    QWidget* window_;
    bool held_ = false;
};

}  // namespace

void SetFixedClientSize(QWidget* window, QSize client) {
    window->setFixedSize(client);
    if (HelperOf<FixedSizeHints>(window, kFixedSizeName) == nullptr) new FixedSizeHints(window);
}

void KeepOuterSize(QWidget* window, QSize outer) {
    delete HelperOf<OuterSizeKeeper>(window, kOuterSizeName);
    new OuterSizeKeeper(window, outer);
    if (NormalState(window)) window->resize(outer.shrunkBy(FrameExtents(window)));
}

void SetMinimumClientSize(QWidget* window, QSize least) {
    window->setMinimumSize(least);
    if (HelperOf<MinimumSizeKeeper>(window, kMinimumSizeName) == nullptr)
        new MinimumSizeKeeper(window);
}

void MaximizeHidden(QWidget* window) {
    if (!window->isVisible()) {
        // The client area the window manager will give the maximised window:
        // its screen's work area less the frame. Given while the window is
        // not maximised yet, on the native window too: a geometry change of a
        // window in the maximised state has Qt take that state back from the
        // window manager and ask for it again (two messages to it), even
        // before the window is mapped; weston's window manager answers the
        // first by writing the state property anew, and when that answer
        // comes after Qt's own write at mapping, it maps the window normal.
        const QScreen* screen = window->screen() != nullptr ? window->screen()
                                                            : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect client =
                screen->availableGeometry().marginsRemoved(FrameExtents(window));
            QWindow* handle = window->windowHandle();
            if (window->geometry() != client ||
                (handle != nullptr && handle->geometry() != client)) {
                if (window->isMaximized())
                    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
                window->setGeometry(client);
                if (handle != nullptr) handle->setGeometry(client);
            }
        }
    }
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void ShowMaximizedAtOnce(QWidget* window) {
    MaximizeHidden(window);  // nothing more to do when the window was maximised so
    window->showMaximized();
}

}  // namespace ts
