// One real paint on llvmpipe at 1920 x 1080 into an offscreen framebuffer:
// the scene pass plus glFinish, for three scenes, through the direct sink, the
// batching sink with only its view-volume test ("Batching"), and the batching
// sink with every rule that leaves out what cannot change a pixel ("Fast"),
// in one run. Needs an X display: run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/terrain-bench-gl
// and on two cores:
//   LP_NUM_THREADS=2 taskset -c 0,1 xvfb-run -a ... build/bench/terrain-bench-gl
// "Time" is wall-clock time, "CPU" the CPU time of the whole process, the
// scene pass and llvmpipe's rasterising threads together: on a loaded
// machine the CPU time is the steadier figure. With TS_BENCH_CPU=thread the
// CPU column is the painting thread's alone.
// The size can be changed with TS_BENCH_SIZE=WIDTHxHEIGHT.
//
// Window/<scene>/<size> against Fbo/<scene>/<size>, at 1280 x 1024 and
// 1920 x 1080 (the screen must be at least that large; scripts/bench uses
// 1920 x 1200): the main window's paint as the program makes it, through the
// program's own OpenGL view (GlView, a native window drawn into its back
// buffer) and the program's sink: the scene pass, the buffer swap that
// presents the frame, glFinish; and the same paint in the same context into a
// framebuffer object of the window's size, without the swap. Their difference
// is the cost of presenting.
//
// Widget/<scene>/<size>: the same paint the way the main window presented it
// before it had a view of its own: a top-level QOpenGLWidget with a panel over
// it, which Qt composes into the window (the widget's framebuffer object and
// the panels' backing store, drawn as textured quads) at every paint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QThread>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/qt/offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "shell/qt/application.h"
#include "shell/qt/gl_view.h"
#include "shell/startup.h"
#include "widgets/controls.h"
#include "support/scene_worlds.h"

namespace {

int g_width = 1920, g_height = 1080;
ts::offscreen::Context* g_context = nullptr;

enum class SinkKind { Direct, Batching, Fast };

void BM_Paint(benchmark::State& state, ts::World* world, SinkKind kind) {
    if (!g_context->MakeCurrent()) return state.SkipWithError("no context");
    ts::DirectGl direct;
    ts::BatchingGl batching(ts::BatchingGl::kViewVolume);
    ts::BatchingGl fast(ts::BatchingGl::kAllRules);
    ts::GlSink& sink = kind == SinkKind::Direct     ? static_cast<ts::GlSink&>(direct)
                       : kind == SinkKind::Batching ? static_cast<ts::GlSink&>(batching)
                                                    : static_cast<ts::GlSink&>(fast);
    ts::PaintScene(*world, sink);  // warm-up: first-use costs of the driver and the sink
    glFinish();
    for (auto _ : state) {
        ts::PaintScene(*world, sink);
        glFinish();
    }
    if (kind != SinkKind::Direct) {
        ts::BatchingGl& b = kind == SinkKind::Batching ? batching : fast;
        b.ResetStats();
        ts::PaintScene(*world, b);
        glFinish();
        state.counters["draws"] = static_cast<double>(b.stats().drawCalls);
        state.counters["verts"] = static_cast<double>(b.stats().verticesDrawn);
        state.counters["culled"] = static_cast<double>(b.stats().primitivesCulled);
        state.counters["hidden"] = static_cast<double>(b.stats().primitivesHidden);
        state.counters["kept"] = static_cast<double>(b.stats().primitivesKept);
        state.counters["repeated"] = static_cast<double>(b.stats().quadsRepeated);
        state.counters["covered"] = static_cast<double>(b.stats().trianglesCovered);
        state.counters["occluded"] = static_cast<double>(b.stats().trianglesOccluded);
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the paint");
}

// A copy of `base` with its own object table (the copy's entries would point
// into the original's pool).
std::unique_ptr<ts::World> CopyWithoutObjects(const ts::World& base) {
    auto w = std::make_unique<ts::World>(base);
    w->PolygonPool.clear();
    for (auto& e : w->ObjectTable) e.Head = e.Tail = e.Cursor = nullptr;
    return w;
}


// The start view with the GL state start-up and a first resize to
// width x height leave, its textures made in the current context.
std::unique_ptr<ts::World> StartViewInContext(int width, int height) {
    auto start = ts::scenes::StartView();
    ts::DirectGl gl;
    ts::scenes::PatternLoader loader;
    ts::offscreen::StartUpState(*start, gl, loader, width, height);
    ts::scenes::UploadObjectTextures(*start, gl, loader);
    return start;
}

// The flooded field: the water has had some frames to spread.
std::unique_ptr<ts::World> FloodedField(const ts::World& start) {
    auto flooded = CopyWithoutObjects(start);
    ts::scenes::FloodedFrame(*flooded);
    ts::NullGl idle;
    for (int i = 0; i < 20; ++i) ts::PaintScene(*flooded, idle);
    return flooded;
}

// The start view, the flooded field and the busy field, in that order.
std::vector<std::unique_ptr<ts::World>> ThreeScenes(int width, int height) {
    std::vector<std::unique_ptr<ts::World>> scenes;
    scenes.push_back(StartViewInContext(width, height));
    scenes.push_back(FloodedField(*scenes[0]));
    scenes.push_back(CopyWithoutObjects(*scenes[0]));
    ts::scenes::PopulateInView(*scenes[2]);
    return scenes;
}

// One main-window view of a given size with the three scenes, set up in its
// own context the way start-up and the first resize leave it.
class WindowScenes final : public ts::GlViewHost {
public:
    WindowScenes(int width, int height)
        : view_(*this, ViewFormat(), nullptr), width_(width), height_(height) {
        view_.setGeometry(0, 0, width, height);
        view_.show();
    }

    // Waits until the view is on screen and its context is set up.
    bool Ready() {
        for (int i = 0; i < 500 && !(view_.isExposed() && view_.Initialized()); ++i) {
            QGuiApplication::processEvents();
            QThread::msleep(10);
        }
        return view_.isExposed() && view_.MakeCurrent() && view_.size() == QSize(width_, height_);
    }

    ts::GlView& view() { return view_; }
    ts::World* Scene(int i) { return scenes_[static_cast<size_t>(i)].get(); }
    QOpenGLFramebufferObject& Framebuffer() { return *fbo_; }
    ts::BatchingGl& Sink() { return gl_; }
    void Paint(ts::World* world) { painted_ = world; }

    void ViewInitialize() override {
        scenes_ = ThreeScenes(width_, height_);
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width_, height_, format);
        QOpenGLFramebufferObject::bindDefault();
    }
    void ViewResize(int width, int height) override {
        ts::FormResizeScene(gl_, width, height);
        gl_.Flush();
    }
    void ViewPaint(ts::GlSink& gl) override {
        if (painted_ == nullptr) return;
        ts::PaintScene(*painted_, gl);
        gl.Flush();
    }
    ts::GlSink& ViewSink() override { return gl_; }

private:
    static QSurfaceFormat ViewFormat() {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setAlphaBufferSize(0);  // as the main window's view
        return format;
    }

    ts::GlView view_;
    int width_, height_;
    ts::BatchingGl gl_;
    std::vector<std::unique_ptr<ts::World>> scenes_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    ts::World* painted_ = nullptr;
};

// The three scenes in a top-level QOpenGLWidget with a panel over it.
class WidgetScenes final : public QOpenGLWidget {
public:
    WidgetScenes(int width, int height) : width_(width), height_(height) {
        auto* panel = new ts::TPanel(QStringLiteral("Panel1"), QStringLiteral("Panel1"), this);
        panel->setGeometry(0, 0, 434, 60);
        setGeometry(0, 0, width, height);
        show();
    }
    bool Ready() {
        for (int i = 0; i < 500 && scenes_.empty(); ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        return !scenes_.empty() && size() == QSize(width_, height_);
    }
    void Paint(int scene) { painted_ = scene < 0 ? nullptr : scenes_[static_cast<size_t>(scene)].get(); }

protected:
    void initializeGL() override {
        scenes_ = ThreeScenes(width_, height_);
    }
    void resizeGL(int width, int height) override {
        ts::FormResizeScene(gl_, width, height);
        gl_.Flush();
    }
    void paintGL() override {
        if (painted_ == nullptr) return;
        ts::PaintScene(*painted_, gl_);
        gl_.Flush();
    }

private:
    std::vector<std::unique_ptr<ts::World>> scenes_;
    int width_, height_;
    ts::BatchingGl gl_;
    ts::World* painted_ = nullptr;
};

// Puts a window above the others, so that its whole area is presented.
void OnTop(QWindow* window) {
    window->raise();
    for (int i = 0; i < 10; ++i) {
        QGuiApplication::processEvents();
        QThread::msleep(10);
    }
}

void BM_Widget(benchmark::State& state, WidgetScenes* widget, int scene) {
    OnTop(widget->windowHandle());
    widget->Paint(scene);
    widget->repaint();  // warm-up
    for (auto _ : state) {
        // Painted, composed and swapped before it returns.
        widget->repaint();
        widget->makeCurrent();
        glFinish();
        QApplication::processEvents();
    }
    widget->Paint(-1);
}

void BM_Window(benchmark::State& state, WindowScenes* window, int scene) {
    OnTop(&window->view());
    if (!window->view().MakeCurrent()) return state.SkipWithError("no view");
    window->Paint(window->Scene(scene));
    window->view().PaintNow();  // warm-up
    glFinish();
    for (auto _ : state) {
        window->view().PaintNow();
        glFinish();
        // The window system's events (expose, the swap's completion) as the
        // program's event loop takes them between paints.
        QGuiApplication::processEvents();
    }
    window->Paint(nullptr);
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the paint");
}

void BM_Fbo(benchmark::State& state, WindowScenes* window, int scene) {
    if (!window->view().MakeCurrent()) return state.SkipWithError("no view");
    ts::World* world = window->Scene(scene);
    window->Framebuffer().bind();
    ts::PaintScene(*world, window->Sink());  // warm-up
    window->Sink().Flush();
    glFinish();
    for (auto _ : state) {
        ts::PaintScene(*world, window->Sink());
        window->Sink().Flush();
        glFinish();
    }
    QOpenGLFramebufferObject::bindDefault();
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the paint");
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* size = std::getenv("TS_BENCH_SIZE")) {
        std::sscanf(size, "%dx%d", &g_width, &g_height);
    }
    ts::SetProgramSurfaceFormat();
    QApplication app(argc, argv);
    ts::offscreen::Context context;
    g_context = &context;
    if (!context.Create()) {
        std::fprintf(stderr, "no OpenGL context (is there an X display?)\n");
        return 1;
    }
    auto fbo = ts::offscreen::Framebuffer(g_width, g_height);
    std::printf("GL_RENDERER: %s, %d x %d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), g_width, g_height);

    auto start = StartViewInContext(g_width, g_height);
    auto flooded = FloodedField(*start);
    auto busy = CopyWithoutObjects(*start);
    ts::scenes::PopulateInView(*busy);

    // TS_BENCH_CPU=thread: the CPU column is the painting thread's alone (the
    // scene pass, the sink and the driver's work on that thread).
    const char* cpu = std::getenv("TS_BENCH_CPU");
    const bool processCpu = cpu == nullptr || std::string(cpu) != "thread";
    auto timed = [processCpu](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (processCpu) b->MeasureProcessCPUTime();
    };

    struct Entry {
        const char* name;
        ts::World* world;
    };
    const Entry scenes[] = {{"StartView", start.get()},
                            {"Flooded", flooded.get()},
                            {"Busy", busy.get()}};
    const std::pair<const char*, SinkKind> sinks[] = {{"DirectGl", SinkKind::Direct},
                                                      {"Batching", SinkKind::Batching},
                                                      {"Fast", SinkKind::Fast}};
    for (const Entry& scene : scenes) {
        for (const auto& [sinkName, kind] : sinks) {
            const std::string name = std::string("Paint/") + scene.name + "/" + sinkName;
            timed(benchmark::RegisterBenchmark(name.c_str(), BM_Paint, scene.world, kind));
        }
    }

    // The main window's view at two sizes; each keeps its own context.
    const struct { int w, h; } sizes[] = {{1280, 1024}, {1920, 1080}};
    const char* names[] = {"StartView", "Flooded", "Busy"};
    std::vector<std::unique_ptr<WindowScenes>> windows;
    std::vector<std::unique_ptr<WidgetScenes>> widgets;
    for (const auto& s : sizes) {
        auto window = std::make_unique<WindowScenes>(s.w, s.h);
        if (!window->Ready()) {
            std::fprintf(stderr,
                         "the %dx%d view did not come up (is the screen large enough?): %dx%d, "
                         "exposed %d, set up %d\n",
                         s.w, s.h, window->view().width(), window->view().height(),
                         window->view().isExposed(), window->view().Initialized());
            return 1;
        }
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        for (int scene = 0; scene < 3; ++scene) {
            const std::string tail = std::string(names[scene]) + "/" + size;
            timed(benchmark::RegisterBenchmark(("Window/" + tail).c_str(), BM_Window,
                                               window.get(), scene));
            timed(benchmark::RegisterBenchmark(("Fbo/" + tail).c_str(), BM_Fbo, window.get(),
                                               scene));
        }
        windows.push_back(std::move(window));
    }
    for (const auto& s : sizes) {
        auto widget = std::make_unique<WidgetScenes>(s.w, s.h);
        if (!widget->Ready()) {
            std::fprintf(stderr, "the %dx%d widget did not come up\n", s.w, s.h);
            return 1;
        }
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        for (int scene = 0; scene < 3; ++scene)
            timed(benchmark::RegisterBenchmark(
                ("Widget/" + std::string(names[scene]) + "/" + size).c_str(), BM_Widget,
                widget.get(), scene));
        widgets.push_back(std::move(widget));
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
