// The view presents every paint's own frame, once, in the order of the
// paints, whether a paint runs at once or is pipelined through the render
// thread; and calls made between frames reach the context before the next
// frame's.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "render/gl/batching_gl.h"
#include "shell/qt/gl_view.h"

namespace ts {
namespace {

// Frame k clears to a colour whose red and green name k.
void ClearColorOf(GlSink& gl, int k) {
    gl.ClearColor(static_cast<float>(k & 255) / 255.0f, static_cast<float>((k >> 8) & 255) / 255.0f, 0, 1);
}

class NumberedFrames final : public GlViewHost {
public:
    bool colourBetween = false;  // the clear colour set between frames, not by the frame
    int painted = 0;
    std::thread::id paintedOn;

    void ViewInitialize() override {}
    void ViewResize(int width, int height) override {
        gl_.Viewport(0, 0, width, height);
        gl_.Flush();
    }
    void ViewPaint(GlSink& gl) override {
        ++painted;
        if (!colourBetween) ClearColorOf(gl, painted);
        gl.Clear(kColorBufferBit | kDepthBufferBit);
        // Blended layers over all but the corner that names the frame, so
        // that the driver takes a while over each frame.
        gl.Enable(Cap::Blend);
        gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
        gl.Begin(Prim::Quads);
        for (int layer = 0; layer < 150; ++layer) {
            gl.Color3f(0.5f, 0.25f, static_cast<float>(layer) / 150.0f);
            gl.Vertex3f(-0.5f, -0.5f, 0);
            gl.Vertex3f(1, -0.5f, 0);
            gl.Vertex3f(1, 1, 0);
            gl.Vertex3f(-0.5f, 1, 0);
        }
        gl.End();
        gl.Disable(Cap::Blend);
        gl.Flush();
    }
    GlSink& ViewSink() override { return gl_; }

private:
    BatchingGl gl_;
};

// The number each presented frame shows, read from its back buffer just
// before the swap.
class Presented {
public:
    explicit Presented(std::chrono::milliseconds pause) : pause_(pause) {}
    void Record() {
        glReadBuffer(GL_BACK);
        uint8_t pixel[4] = {};
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // The frame stays on its way a while, so that the next paint is
        // asked for before it is on screen.
        std::this_thread::sleep_for(pause_);
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(pixel[0] + 256 * pixel[1]);
    }
    std::vector<int> Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    std::chrono::milliseconds pause_;
    std::mutex mutex_;
    std::vector<int> frames_;
};

enum class Step { kRequested, kNow, kPause, kEvents };

struct Schedule {
    const char* name;
    std::vector<Step> steps;
    bool colourBetween;
    bool expectPipelined;  // some paints pipelined
    bool expectAtOnce;     // every requested paint at once
    bool expectHeld;       // some swaps held for the next frame's work
};

void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

std::vector<Step> Repeat(std::vector<Step> block, int times) {
    std::vector<Step> steps;
    for (int i = 0; i < times; ++i) steps.insert(steps.end(), block.begin(), block.end());
    return steps;
}

const Schedule kSchedules[] = {
    {"back_to_back", Repeat({Step::kRequested}, 40), false, true, false, true},
    {"after_pauses", Repeat({Step::kPause, Step::kRequested}, 12), false, false, true, false},
    {"mixed_with_paints_now_and_events",
     Repeat({Step::kRequested, Step::kRequested, Step::kRequested, Step::kNow, Step::kRequested, Step::kEvents,
             Step::kRequested, Step::kPause, Step::kRequested},
            5),
     false, true, false, false},
    {"colour_set_between_frames",
     Repeat({Step::kRequested, Step::kRequested, Step::kNow, Step::kRequested, Step::kPause}, 6), true, true,
     false, false},
};

class GlViewFramesTest : public ::testing::TestWithParam<Schedule> {};

// A view of `host` on screen, its frames seen by `presented`.
std::unique_ptr<GlView> ShownView(NumberedFrames& host, Presented& presented, int width, int height) {
    auto view = std::make_unique<GlView>(host, QSurfaceFormat::defaultFormat(), nullptr);
    view->OnPresent([&presented] { presented.Record(); });
    view->setGeometry(40, 40, width, height);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

TEST_P(GlViewFramesTest, EveryPaintPresentsItsOwnFrameInOrder) {
    const Schedule& schedule = GetParam();
    NumberedFrames host;
    Presented presented(std::chrono::milliseconds(3));
    auto view = ShownView(host, presented, 480, 360);
    ASSERT_TRUE(view->isExposed());
    QTest::qWait(50);  // the window manager's exposes, painted as they come
    ASSERT_TRUE(view->MakeCurrent());
    view->DoneCurrent();
    ASSERT_GE(host.painted, 1);

    // From here no event runs but those a step runs: each frame's colour
    // is set just before it.
    host.colourBetween = schedule.colourBetween;
    const auto setNextColour = [&] {
        if (schedule.colourBetween) {
            ClearColorOf(view->Between(), host.painted + 1);
            view->Between().Flush();
        }
    };

    const int paintedBefore = host.painted;
    int requested = 0, nows = 0;
    for (const Step step : schedule.steps) {
        setNextColour();
        switch (step) {
            case Step::kRequested: {
                // As the repeat timer asks: the paint comes with the events.
                const int painted = host.painted;
                view->RequestPaint();
                ++requested;
                for (int i = 0; i < 200 && host.painted == painted; ++i) QCoreApplication::processEvents();
                break;
            }
            case Step::kNow:
                view->PaintNow();
                ++nows;
                break;
            case Step::kPause: QThread::msleep(15); break;
            case Step::kEvents: QCoreApplication::processEvents(); break;
        }
    }
    // A paint asked for while the frame before was still being replayed
    // was put off and asked for again: it comes with the events.
    QTest::qWait(100);
    // Every frame handed over is on screen once the GUI thread holds the
    // context again.
    ASSERT_TRUE(view->MakeCurrent());
    view->DoneCurrent();

    std::vector<int> expected;
    for (int k = 1; k <= host.painted; ++k) expected.push_back(k);
    EXPECT_EQ(presented.Frames(), expected);
    // Requests made while one is put off make one paint with it; every
    // step that asked paints at least once, and no paint comes unasked.
    EXPECT_GE(host.painted - paintedBefore, 1);
    EXPECT_LE(host.painted - paintedBefore, requested + nows + 4);
    if (schedule.expectPipelined) {
        EXPECT_GT(view->PipelinedPaints(), 0);
    }
    if (schedule.expectAtOnce) {
        EXPECT_EQ(view->PipelinedPaints(), 0);
    }
    if (schedule.expectHeld) {
        EXPECT_GT(view->HeldPresents(), 0);
    }
    view.reset();  // closing with the context on either thread
}

INSTANTIATE_TEST_SUITE_P(Schedules, GlViewFramesTest, ::testing::ValuesIn(kSchedules),
                         [](const auto& param) { return std::string(param.param.name); });

// The view closes while a frame is on its way, and its frame still reaches
// the screen first.
TEST(GlViewClosing, FramesOnTheirWayArePresentedBeforeTheViewGoes) {
    NumberedFrames host;
    Presented presented(std::chrono::milliseconds(20));
    auto view = ShownView(host, presented, 64, 48);
    ASSERT_TRUE(view->isExposed());
    for (int i = 0; i < 4; ++i) view->PaintRequested();
    EXPECT_GT(view->PipelinedPaints(), 0);
    const int painted = host.painted;
    view.reset();
    const std::vector<int> frames = presented.Frames();
    ASSERT_EQ(static_cast<int>(frames.size()), painted);
    EXPECT_EQ(frames.back(), painted);
}

}  // namespace
}  // namespace ts
