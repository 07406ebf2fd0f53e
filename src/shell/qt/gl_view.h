#pragma once
// The OpenGL view of the main window: a native window of its own, embedded
// under the window's panels, whose frames are drawn straight into its back
// buffer and swapped. Nothing is composed over it: the window system clips
// the native panels above it. It never takes the keyboard focus, and it hands
// every mouse event over it to a widget of the window that holds it (in that
// widget's coordinates), a right press also as that widget's context-menu
// request, as if the view were that widget's own face.
//
// Paints. A paint runs the host's frame on the thread that holds the
// context, straight into the host's sink, and swaps, before it returns; or,
// when paints come back to back (the last frame not yet on screen, or on
// screen for less than kBackToBack when the next is asked for), it is
// pipelined: the host's frame is recorded on the GUI thread and the view's
// render thread replays it into the host's sink and swaps, while the GUI
// thread goes on. A pipelined paint records its frame only once the frame
// before is replayed (asked for earlier, it is put off and asked for again
// then, the GUI thread going on with its events meanwhile), so at most one
// recorded frame waits and it holds the newest state. When the next frame
// comes while the driver still rasterises one, the render thread holds that
// one's swap and replays the next frame meanwhile, until the driver is done
// (a fence, looked at every few thousand calls) or the next frame's sink is
// about to draw (GlSink::BeforeDrawing), whichever comes first: the sink's
// work on frame k+1 runs while the driver rasterises frame k. So every
// paint presents its own frame, in order, and a paint asked for after a
// pause is on screen as soon as it would be without the render thread.
//
// The context is held by one thread at a time: the GUI thread, from its
// creation until the first pipelined paint and again after MakeCurrent(),
// otherwise the render thread. The host's calls (ViewInitialize,
// ViewResize, a paint into its sink) run on the thread that holds it, and
// on the render thread only while the GUI thread waits for them; only the
// replay of a recorded frame and the swap run beside the GUI thread.

#include <QOpenGLContext>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "render/frame_recording.h"
#include "render/gl_sink.h"

namespace ts {

class DriverFence;
class ViewThread;

class GlViewHost {
public:
    virtual ~GlViewHost() = default;
    // Once, with the view's context current, before the first resize.
    virtual void ViewInitialize() = 0;
    // At every change of the view's size in device pixels (the pixels of its
    // back buffer; more than its logical size on a scaled screen), with its
    // context current.
    virtual void ViewResize(int width, int height) = 0;
    // One frame into `gl`: the host's sink (ViewSink()) with the context
    // current, or a recording of the frame that the view sends to that sink
    // later, in order. The view swaps the buffers afterwards.
    virtual void ViewPaint(GlSink& gl) = 0;
    // The sink of the view's context, on the thread that holds the context.
    virtual GlSink& ViewSink() = 0;
    // The window's pixels were lost or not drawn by the last paint (an
    // expose, a paint without a context): the next paint draws them all. On
    // the thread that holds the context.
    virtual void ViewLost() {}
};

class GlView final : public QWindow {
    Q_OBJECT
public:
    // `format` is the view's surface format; its context shares textures with
    // Qt's global share context. Mouse events go to `mouseTarget`.
    GlView(GlViewHost& host, const QSurfaceFormat& format, QWidget* mouseTarget);
    ~GlView() override;

    // Makes the view's context current on the calling (GUI) thread, creating
    // and initialising it first if needed, after every frame handed over is
    // on screen; false while the view has no native window or no context.
    bool MakeCurrent();
    // Releases the context on the thread that holds it, after every frame
    // handed over is on screen.
    void DoneCurrent();
    QOpenGLContext* Context() { return context_.get(); }
    bool Initialized() const { return initialized_; }
    // The size of the view's back buffer in device pixels.
    QSize PixelSize() const;

    // Asks for a paint; several requests before it give one paint.
    void RequestPaint() { requestUpdate(); }
    // Paints a frame and swaps it now, before it returns.
    void PaintNow();
    // The paint a request asks for: at once (PaintNow), or pipelined when
    // paints come back to back.
    void PaintRequested();
    // Calls for the view's context outside a frame (a turn of the view from
    // a key), sent before the next frame's calls, in order.
    GlSink& Between() { return recordings_[writable_]; }
    // How often the render thread, waiting for the driver to finish a
    // frame, looks whether the next frame has come.
    static constexpr std::chrono::microseconds kLookForNext{500};

    // A paint asked for while a frame is on its way, or within this of the
    // last frame reaching the screen, is pipelined.
    static constexpr std::chrono::milliseconds kBackToBack{4};
    // Paints pipelined so far, and of them the frames whose swap waited for
    // the next frame's sink to be about to draw.
    long PipelinedPaints() const { return pipelined_; }
    long HeldPresents() const { return heldPresents_.load(); }
    // For tests: runs on the thread that holds the context, with it current,
    // just before each swap.
    void OnPresent(std::function<void()> observer) { onPresent_ = std::move(observer); }

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool Prepare();
    bool EnsureContext();
    bool PrepareHere(QSize pixels);  // on the thread that holds the context
    void SendBetween();              // likewise
    void Present(bool ready);        // likewise
    void PresentHeld();              // likewise: the frame whose swap waits
    void ReplayFrame(FrameRecording& frame);  // on the render thread
    // Runs `job` on the thread that holds the context (the GUI thread waits).
    void OnContextThread(const std::function<void()>& job);
    void ToRenderThread();
    void ToGuiThread();
    void HandOver(QMouseEvent* event);

    GlViewHost& host_;
    QPointer<QWidget> mouseTarget_;
    std::unique_ptr<ViewThread> thread_;
    std::unique_ptr<QOpenGLContext> context_;
    bool onGui_ = true;             // which thread holds the context
    bool currentOnRender_ = false;  // the context current on the render thread
    bool initialized_ = false;
    QSize resizedTo_;  // the pixel size the host last saw; empty before the first resize
    // The recordings: one the GUI thread writes, one on its way.
    FrameRecording recordings_[2];
    int writable_ = 0;
    long handedOver_ = 0;  // recorded frames handed to the render thread
    std::mutex replayedMutex_;
    long replayed_ = 0;                  // of those, replayed into the sink
    bool paintAsked_ = false;            // a paint put off until the frame before is replayed
    std::atomic<int> waiting_{0};        // handed over, not yet begun
    std::unique_ptr<DriverFence> fence_;  // the render thread's, after a frame drawn
    bool held_ = false;                  // a frame drawn whose swap waits (render thread)
    bool heldReady_ = false;
    std::atomic<std::chrono::steady_clock::rep> presentedAt_{0};  // the last swap's end
    long pipelined_ = 0;
    std::atomic<long> heldPresents_{0};
    std::function<void()> onPresent_;
};

}  // namespace ts
