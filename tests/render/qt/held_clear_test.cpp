// The window's sink with the frame before still to be presented: it does
// this frame's work, calls the presenting step once before it writes a
// pixel of this frame, and then paints exactly the picture it paints
// without one.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"
#include "render/scene.h"
#include "support/scene_worlds.h"

#include <GL/gl.h>

namespace ts {
namespace {

constexpr int kWidth = 320, kHeight = 256;

struct Case {
    const char* name;
    // One frame through `gl` from `w`.
    std::function<void(World& w, GlSink& gl)> frame;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Quad(GlSink& gl, float z) {
    gl.Begin(Prim::Quads);
    gl.Color3f(1, 0.5f, 0.25f);
    gl.Vertex3f(-5, -5, z);
    gl.Vertex3f(5, -5, z);
    gl.Vertex3f(5, 5, z);
    gl.Vertex3f(-5, 5, z);
    gl.End();
}

const Case kCases[] = {
    {"start view", [](World& w, GlSink& gl) { PaintScene(w, gl); }},
    {"objects flames meshes",
     [](World& w, GlSink& gl) {
         scenes::PopulateInView(w);
         PaintScene(w, gl);
     }},
    {"water on hills",
     [](World& w, GlSink& gl) {
         scenes::Hills(w);
         PaintScene(w, gl);
     }},
    // A clear colour between two clears: the first clear in the colour
    // before it, the second in the new one.
    {"clear colour between clears",
     [](World&, GlSink& gl) {
         gl.ClearColor(0.25f, 0.5f, 0.75f, 1);
         gl.Clear(kColorBufferBit | kDepthBufferBit);
         gl.PushMatrix();
         Quad(gl, -20);
         gl.PopMatrix();
         gl.ClearColor(0.75f, 0.25f, 0, 1);
         gl.Clear(kColorBufferBit);
         gl.PushMatrix();
         Quad(gl, -30);
         gl.PopMatrix();
         gl.ClearColor(0.5f, 0.5f, 0.75f, 1);  // as start-up left it
         gl.Flush();
     }},
    // Two clears in a row and one of the context's own caps after them.
    {"clears then a cap of the context",
     [](World&, GlSink& gl) {
         gl.Clear(kDepthBufferBit);
         gl.Clear(kColorBufferBit);
         gl.Enable(static_cast<Cap>(GL_DITHER));
         Quad(gl, -25);
         gl.Flush();
     }},
};

class HeldClearTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        frame_ = new offscreen::Frame;
        ASSERT_TRUE(frame_->Create(kWidth, kHeight)) << "no OpenGL context";
    }
    static void TearDownTestSuite() { delete frame_; }
    static offscreen::Frame* frame_;

    QImage Paint(GlSink& gl) {
        auto w = std::make_unique<World>(*frame_->base);
        DirectGl direct;
        direct.MatrixMode(MatrixMode::ModelView);
        direct.LoadIdentity();
        GetParam().frame(*w, gl);
        gl.Flush();
        glFinish();
        return frame_->fbo->toImage();
    }
    // The frame before: another view of the field, so that its pixels differ.
    QImage PaintBefore(GlSink& gl) {
        auto w = std::make_unique<World>(*frame_->base);
        w->Yaw = 40;
        PaintScene(*w, gl);
        glFinish();
        return frame_->fbo->toImage();
    }
};
offscreen::Frame* HeldClearTest::frame_ = nullptr;

TEST_P(HeldClearTest, PresentsTheFrameBeforeThenPaintsTheSamePicture) {
    BatchingGl plain;
    PaintBefore(plain);
    const QImage want = Paint(plain);

    BatchingGl held;
    const QImage before = PaintBefore(held);
    ASSERT_NE(before, want);
    int calls = 0;
    QImage seen;
    held.BeforeDrawing([&] {
        ++calls;
        glFinish();
        seen = frame_->fbo->toImage();
    });
    const QImage got = Paint(held);
    EXPECT_EQ(calls, 1);
    // What the presenting step saw is the frame before, whole.
    const offscreen::Difference early = offscreen::Compare(before, seen);
    EXPECT_EQ(early.count, 0) << "first at " << early.firstX << ", " << early.firstY;
    const offscreen::Difference d = offscreen::Compare(want, got);
    EXPECT_EQ(d.count, 0) << "first at " << d.firstX << ", " << d.firstY;
}

// Withdrawn before it is called, the step is never called, and the frame
// still paints its picture.
TEST_P(HeldClearTest, WithdrawnItIsNotCalled) {
    BatchingGl plain;
    const QImage want = Paint(plain);
    BatchingGl held;
    int calls = 0;
    held.BeforeDrawing([&] { ++calls; });
    held.BeforeDrawing(nullptr);
    const QImage got = Paint(held);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(offscreen::Compare(want, got).count, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, HeldClearTest, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace ts
