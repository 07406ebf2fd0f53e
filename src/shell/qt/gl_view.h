#pragma once
// The OpenGL view of the main window: a native window of its own, embedded
// under the window's panels, whose frames are drawn straight into its back
// buffer and swapped. Nothing is composed over it: the window system clips
// the native panels above it. It never takes the keyboard focus, and it hands
// every mouse event over it to a widget of the window that holds it (in that
// widget's coordinates), a right press also as that widget's context-menu
// request, as if the view were that widget's own face.

#include <QOpenGLContext>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace ts {

class GlViewHost {
public:
    virtual ~GlViewHost() = default;
    // Once, with the view's context current, before the first resize.
    virtual void ViewInitialize() = 0;
    // At every change of the view's size in device pixels (the pixels of its
    // back buffer; more than its logical size on a scaled screen), with its
    // context current.
    virtual void ViewResize(int width, int height) = 0;
    // One frame into the back buffer, with the context current; the view
    // swaps the buffers afterwards.
    virtual void ViewPaint() = 0;
    // The window's pixels were lost or not drawn by the last paint (an
    // expose, a paint without a context): the next paint draws them all.
    virtual void ViewLost() {}
};

class GlView final : public QWindow {
    Q_OBJECT
public:
    // `format` is the view's surface format; its context shares textures with
    // Qt's global share context. Mouse events go to `mouseTarget`.
    GlView(GlViewHost& host, const QSurfaceFormat& format, QWidget* mouseTarget);
    ~GlView() override;

    // Makes the view's context current, creating and initialising it first if
    // needed; false while the view has no native window or no context.
    bool MakeCurrent();
    void DoneCurrent();
    QOpenGLContext* Context() { return context_.get(); }
    bool Initialized() const { return initialized_; }
    // The size of the view's back buffer in device pixels.
    QSize PixelSize() const;

    // Asks for a paint; several requests before it give one paint.
    void RequestPaint() { requestUpdate(); }
    // Paints a frame and swaps it now.
    void PaintNow();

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
    void HandOver(QMouseEvent* event);

    GlViewHost& host_;
    QPointer<QWidget> mouseTarget_;
    std::unique_ptr<QOpenGLContext> context_;
    bool initialized_ = false;
    QSize resizedTo_;  // the pixel size the host last saw; empty before the first resize
};

}  // namespace ts
