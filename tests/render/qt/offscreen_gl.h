#pragma once
// An offscreen OpenGL context with the program's surface format and a
// framebuffer object to paint into, and the GL state the program has when its
// first paint runs. Shared by the GUI tests of the GL sinks and the GL paint
// benchmark. Needs a QGuiApplication and an X display (run under Xvfb).

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QSurfaceFormat>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "render/bitmap.h"
#include "render/gl/direct_gl.h"
#include "render/gl_sink.h"
#include "render/scene.h"
#include "render/textures.h"
#include "shell/startup.h"
#include "support/scene_worlds.h"
#include "world/world.h"

namespace ts::offscreen {

// Compatibility profile 2.1 with a 24-bit depth buffer, as the program asks.
inline QSurfaceFormat ProgramFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    return format;
}

class Context {
public:
    // Creates the context and makes it current; false when there is no GL.
    bool Create() {
        context_.setFormat(ProgramFormat());
        if (!context_.create()) return false;
        surface_.setFormat(context_.format());
        surface_.create();
        return surface_.isValid() && context_.makeCurrent(&surface_);
    }
    QOpenGLContext& context() { return context_; }
    bool MakeCurrent() { return context_.makeCurrent(&surface_); }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
};

// A colour + depth framebuffer of the given size, bound for drawing.
inline std::unique_ptr<QOpenGLFramebufferObject> Framebuffer(int width, int height) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    fbo->bind();
    return fbo;
}

// The state after start-up: depth test, lighting and light 0, the four fixed
// textures, the clear colour, exponential fog in the clear colour, smoothing,
// blending, point size 3, then what a resize sets: viewport, the fixed
// frustum, an identity model-view, culling, 2-D texturing, colour material.
inline void StartUpState(World& w, GlSink& gl, BitmapLoader& loader, int width, int height) {
    gl.Enable(Cap::DepthTest);
    gl.Enable(Cap::Lighting);
    gl.Enable(Cap::Light0);
    BmpTexture(w, gl, loader);
    gl.ClearColor(0.5f, 0.5f, 0.75f, 1);
    vkltuman(gl);
    gl.Enable(Cap::PointSmooth);
    gl.Enable(Cap::LineSmooth);
    gl.Enable(Cap::PolygonSmooth);
    gl.Enable(Cap::Blend);
    gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
    gl.PointSize(3);
    FormResizeScene(gl, width, height);
}

// A context with a framebuffer of the given size, and a world as the first
// paint finds it after start-up, with object textures 1..4 uploaded.
struct Frame {
    Context context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<World> base;

    bool Create(int width, int height) {
        if (!context.Create()) return false;
        fbo = Framebuffer(width, height);
        base = scenes::StartView();
        DirectGl gl;
        scenes::PatternLoader loader;
        StartUpState(*base, gl, loader, width, height);
        scenes::UploadObjectTextures(*base, gl, loader);
        return true;
    }
};

// One paint of `w` through `sink` into `fbo`, with the pitch and roll that the
// keys would have left in the model-view matrix (degrees about x, then z).
inline QImage PaintFrame(World& w, GlSink& sink, QOpenGLFramebufferObject& fbo, float pitch,
                         float roll = 0) {
    DirectGl direct;
    direct.MatrixMode(MatrixMode::ModelView);
    direct.LoadIdentity();
    direct.Rotatef(pitch, 1, 0, 0);
    if (roll != 0) direct.Rotatef(roll, 0, 0, 1);
    PaintScene(w, sink);
    glFinish();
    return fbo.toImage();
}

// The bound framebuffer's colours (RGBA, bottom row first) and depths (as
// 32-bit unsigned), once the driver has drawn everything.
inline void ReadColoursAndDepths(int width, int height, std::vector<uint8_t>& rgba, std::vector<uint32_t>& depth) {
    rgba.resize(size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height));
    depth.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
}

// Pixels where two pictures of one size differ, and the first of them.
struct Difference {
    int count = 0, firstX = -1, firstY = -1;
};
inline Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && d.count++ == 0) d.firstX = x, d.firstY = y;
    return d;
}

// Colours seen on a grid of every `step`-th pixel: a real scene has many.
inline size_t ColourCount(const QImage& image, int step) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step) colours.insert(image.pixel(x, y));
    return colours.size();
}

}  // namespace ts::offscreen
