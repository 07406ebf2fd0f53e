#include "shell/qt/gl_view.h"

#include "render/gl/driver_fence.h"
#include "shell/qt/view_thread.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QExposeEvent>
#include <QResizeEvent>
#include <QThread>
#include <utility>

namespace ts {

GlView::GlView(GlViewHost& host, const QSurfaceFormat& format, QWidget* mouseTarget)
    : QWindow(), host_(host), mouseTarget_(mouseTarget), thread_(std::make_unique<ViewThread>()),
      fence_(std::make_unique<DriverFence>()) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    // The window that holds the view keeps the keyboard focus.
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus);
}

GlView::~GlView() {
    // The frames on their way reach the screen; a failure among them has
    // no one left to hear of it.
    try {
        thread_->Wait();
    } catch (...) {
    }
    if (context_) {
        ToGuiThread();
        context_->doneCurrent();
    }
    context_.reset();  // before the native window goes
    thread_.reset();
}

bool GlView::MakeCurrent() {
    if (!Prepare()) return false;
    ToGuiThread();
    return context_->makeCurrent(this);
}

void GlView::DoneCurrent() {
    if (!context_) return;
    OnContextThread([this] {
        context_->doneCurrent();
        if (!onGui_) currentOnRender_ = false;
    });
}

void GlView::OnContextThread(const std::function<void()>& job) {
    if (onGui_) {
        thread_->Wait();  // what was handed over before comes first
        job();
    } else {
        thread_->Run([this, &job] {
            PresentHeld();
            job();
        });
    }
}

// The context to the render thread, released here first.
void GlView::ToRenderThread() {
    if (!onGui_) return;
    thread_->Wait();
    context_->doneCurrent();
    context_->moveToThread(thread_.get());
    onGui_ = false;
    currentOnRender_ = false;
}

// The context back to the GUI thread, released there first.
void GlView::ToGuiThread() {
    if (onGui_) return;
    QThread* const gui = QThread::currentThread();
    thread_->Run([this, gui] {
        PresentHeld();
        context_->doneCurrent();
        currentOnRender_ = false;
        context_->moveToThread(gui);
    });
    onGui_ = true;
}

// A context, made once the native window exists.
bool GlView::EnsureContext() {
    if (!handle()) return false;
    if (!context_) {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(requestedFormat());
        context_->setShareContext(QOpenGLContext::globalShareContext());
        // As with any context of the program, a failure is not examined
        // further: the view then simply shows nothing.
        context_->create();
        onGui_ = true;
    }
    return context_->isValid();
}

// Current context, initialised once, and the host told of the size it draws
// at; on the thread that holds the context.
bool GlView::PrepareHere(QSize pixels) {
    if (onGui_) {
        if (!context_->makeCurrent(this)) return false;
    } else if (!currentOnRender_) {
        if (!context_->makeCurrent(this)) return false;
        currentOnRender_ = true;
    }
    SendBetween();
    if (!initialized_) {
        initialized_ = true;
        host_.ViewInitialize();
    }
    if (pixels != resizedTo_) {
        resizedTo_ = pixels;
        host_.ViewResize(pixels.width(), pixels.height());
    }
    return true;
}

bool GlView::Prepare() {
    if (!EnsureContext()) return false;
    const QSize pixels = PixelSize();
    bool ready = false;
    OnContextThread([&] { ready = PrepareHere(pixels); });
    return ready;
}

// The calls kept between frames, sent now; on the thread that holds the
// context, while the GUI thread waits.
void GlView::SendBetween() {
    FrameRecording& between = recordings_[writable_];
    if (between.Empty()) return;
    between.Replay(host_.ViewSink());
    between.Clear();
}

// The frame whose swap was held for the next frame's work, presented now.
void GlView::PresentHeld() {
    if (!held_) return;
    held_ = false;
    Present(heldReady_);
}

void GlView::Present(bool ready) {
    if (ready) {
        if (onPresent_) onPresent_();
        context_->swapBuffers(this);
    } else {
        host_.ViewLost();  // nothing reached the window
    }
    presentedAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The native window's size: its size in the window system's pixels, which
// are more than the logical ones on a scaled screen. (Qt scales a window's
// logical size to its native one with the same rounding.)
QSize GlView::PixelSize() const { return size() * devicePixelRatio(); }

void GlView::PaintNow() {
    const bool context = EnsureContext();
    const QSize pixels = PixelSize();
    OnContextThread([&] {
        const bool ready = context && PrepareHere(pixels);
        // The frame runs also without a context (it then draws nothing):
        // the paint count and the water go on.
        if (!ready) SendBetween();
        host_.ViewPaint(host_.ViewSink());
        Present(ready);
    });
}

void GlView::PaintRequested() {
    const auto since = std::chrono::steady_clock::now() -
                       std::chrono::steady_clock::time_point(
                           std::chrono::steady_clock::duration(presentedAt_.load()));
    const bool backToBack = !thread_->Idle() || since < kBackToBack;
    // The first frames, a new size, and frames asked for after a pause are
    // painted at once.
    if (!backToBack || !initialized_ || !EnsureContext() || PixelSize() != resizedTo_) {
        PaintNow();
        return;
    }
    ToRenderThread();
    // The frame is recorded when the render thread is done with the one
    // before: so it shows the newest state when it is needed. Until then
    // the GUI thread goes on with its events (keys among them), and the
    // render thread asks for the paint again when it is ready for it.
    {
        std::lock_guard<std::mutex> lock(replayedMutex_);
        if (replayed_ < handedOver_) {
            paintAsked_ = true;
            return;
        }
    }
    thread_->ThrowFailure();
    FrameRecording& frame = recordings_[writable_];
    host_.ViewPaint(frame);
    ++waiting_;
    thread_->Post([this, &frame] { ReplayFrame(frame); });
    ++handedOver_;
    ++pipelined_;
    // The next recording to write is that of the frame before, replayed.
    writable_ ^= 1;
    recordings_[writable_].Clear();
}

// A recorded frame into the host's sink, on the render thread. The frame
// before, if its swap was held, is presented as soon as the driver is done
// with it, and at the latest just before this one draws.
void GlView::ReplayFrame(FrameRecording& frame) {
    --waiting_;
    bool ready = currentOnRender_;
    if (!ready) ready = currentOnRender_ = context_->makeCurrent(this);
    GlSink& sink = host_.ViewSink();
    const auto replayed = [this] {
        bool ask = false;
        {
            std::lock_guard<std::mutex> lock(replayedMutex_);
            ++replayed_;
            ask = std::exchange(paintAsked_, false);
        }
        if (ask) QMetaObject::invokeMethod(this, [this] { requestUpdate(); }, Qt::QueuedConnection);
    };
    std::function<void()> meanwhile;
    if (held_) {
        ++heldPresents_;
        sink.BeforeDrawing([this] { PresentHeld(); });
        // Or sooner, as soon as the driver is done with it.
        meanwhile = [this, &sink] {
            if (held_ && fence_->Passed(std::chrono::microseconds(0))) {
                sink.BeforeDrawing(nullptr);
                PresentHeld();
            }
        };
    }
    try {
        frame.Replay(sink, meanwhile);
    } catch (...) {
        sink.BeforeDrawing(nullptr);
        PresentHeld();
        replayed();
        throw;
    }
    replayed();
    if (meanwhile) sink.BeforeDrawing(nullptr);  // a frame that sent the sink nothing to draw
    fence_->Clear();
    PresentHeld();
    if (!ready) {
        Present(ready);
        return;
    }
    // The driver starts on this frame. It is presented as soon as the
    // driver is done, unless the next frame comes first: then the next
    // frame's replay begins, its sink's work running while the driver still
    // rasterises this one, and this one is presented when the fence passes
    // or when that sink is about to draw, whichever comes first.
    fence_->Start();
    held_ = true;
    heldReady_ = ready;
    while (waiting_.load() == 0 && !fence_->Passed(kLookForNext)) {
    }
    if (waiting_.load() == 0) {
        fence_->Clear();
        PresentHeld();
    }
}

bool GlView::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        if (isExposed()) PaintRequested();
        return true;
    }
    return QWindow::event(event);
}

void GlView::exposeEvent(QExposeEvent*) {
    // What the window system shows of the view may be gone: drawn whole
    // (told on the thread that holds the context, after the frames on
    // their way).
    OnContextThread([this] { host_.ViewLost(); });
    if (isExposed()) PaintNow();
}

void GlView::resizeEvent(QResizeEvent*) { Prepare(); }

void GlView::HandOver(QMouseEvent* event) {
    event->accept();
    if (!mouseTarget_) return;
    const QPointF global = event->globalPosition();
    QMouseEvent copy(event->type(), mouseTarget_->mapFromGlobal(global), global, event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(mouseTarget_, &copy);
    // A widget's right press is also its context-menu request.
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::RightButton &&
        mouseTarget_) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, copy.position().toPoint(),
                               global.toPoint(), event->modifiers());
        QCoreApplication::sendEvent(mouseTarget_, &menu);
    }
}

void GlView::mousePressEvent(QMouseEvent* event) { HandOver(event); }
void GlView::mouseReleaseEvent(QMouseEvent* event) { HandOver(event); }
void GlView::mouseMoveEvent(QMouseEvent* event) { HandOver(event); }
void GlView::mouseDoubleClickEvent(QMouseEvent* event) { HandOver(event); }
void GlView::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace ts
