#include "shell/qt/gl_view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QExposeEvent>
#include <QResizeEvent>

namespace ts {

GlView::GlView(GlViewHost& host, const QSurfaceFormat& format, QWidget* mouseTarget)
    : QWindow(), host_(host), mouseTarget_(mouseTarget) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    // The window that holds the view keeps the keyboard focus.
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus);
}

GlView::~GlView() {
    if (context_) context_->doneCurrent();
    context_.reset();  // before the native window goes
}

bool GlView::MakeCurrent() { return Prepare(); }

void GlView::DoneCurrent() {
    if (context_) context_->doneCurrent();
}

// Current context, initialised once, and the host told of the size it draws at.
bool GlView::Prepare() {
    if (!handle()) return false;
    if (!context_) {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(requestedFormat());
        context_->setShareContext(QOpenGLContext::globalShareContext());
        // As with any context of the program, a failure is not examined
        // further: the view then simply shows nothing.
        context_->create();
    }
    if (!context_->isValid() || !context_->makeCurrent(this)) return false;
    if (!initialized_) {
        initialized_ = true;
        host_.ViewInitialize();
    }
    const QSize pixels = PixelSize();
    if (pixels != resizedTo_) {
        resizedTo_ = pixels;
        host_.ViewResize(pixels.width(), pixels.height());
    }
    return true;
}

// The native window's size: its size in the window system's pixels, which
// are more than the logical ones on a scaled screen. (Qt scales a window's
// logical size to its native one with the same rounding.)
QSize GlView::PixelSize() const { return size() * devicePixelRatio(); }

void GlView::PaintNow() {
    const bool ready = Prepare();
    // The frame runs also without a context (it then draws nothing): the
    // paint count and the water go on.
    host_.ViewPaint();
    if (ready) {
        context_->swapBuffers(this);
    } else {
        host_.ViewLost();  // nothing reached the window
    }
}

bool GlView::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        if (isExposed()) PaintNow();
        return true;
    }
    return QWindow::event(event);
}

void GlView::exposeEvent(QExposeEvent*) {
    // What the window system shows of the view may be gone: drawn whole.
    host_.ViewLost();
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
