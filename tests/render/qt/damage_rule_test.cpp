// The window's sink draws a frame only where it changed, and every frame of
// a sequence is still the picture of a whole repaint by one draw per
// primitive: edits, frame moves, objects put and cleared, water poured and
// resting, the meshes' animation, an expose, a resize, a window that covered
// part of the view. The sequence is painted through the window's sink into
// one framebuffer that keeps what the last frame left (as the back buffer
// does on llvmpipe and softpipe), and each frame also, from the same world,
// through the reference sink into another; the pictures are compared pixel
// for pixel. Also the fact the rule rests on: after a swap the back buffer
// of a real window still holds the frame just presented.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QOpenGLContext>
#include <QWindow>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver_rules.h"
#include "input/frame_edit.h"
#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/damage_rule.h"
#include "render/gl/direct_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "sim/water.h"
#include "shell/startup.h"
#include "support/scene_worlds.h"

namespace ts {
namespace {

constexpr int kWidth = 480, kHeight = 320;

class DamageRuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        frame_ = new offscreen::Frame;
        ASSERT_TRUE(frame_->Create(kWidth, kHeight)) << "no OpenGL context";
        scenes::PopulateInView(*frame_->base);
    }
    static void TearDownTestSuite() { delete frame_; }
    static offscreen::Frame* frame_;
};
offscreen::Frame* DamageRuleTest::frame_ = nullptr;

// One step of a sequence: what the user or the clock changes before a
// paint, and what happens to the window.
struct Step {
    const char* name;
    std::function<void(World&)> change;
    enum Window { kNothing, kExposed, kCovered, kResized } window = kNothing;
    float pitch = 0;
};

// Magenta in a box of the bound framebuffer, straight on the context, as
// another window's pixels; the context's scissor and clear colour as they
// were.
void Scribble(int x, int y, int width, int height) {
    GLint box[4];
    GLfloat colour[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
}

// Raises (or lowers) the ground under the frame, as the keypad keys do.
void Edit(World& w, uint8_t mode, int times) {
    for (int i = 0; i < times; ++i) redactramk(w, mode);
}

TEST_F(DamageRuleTest, EveryFrameOfASequenceIsTheWholeRepaint) {
    const std::vector<Step> steps = {
        {"first frame", [](World&) {}},
        {"the state the first frame left", [](World&) {}},
        {"nothing changed", [](World&) {}},
        {"nothing changed again", [](World&) {}},
        {"the meshes turn", [](World& w) { w.AnimAngle += 1; }},
        {"the meshes turn on", [](World& w) { w.AnimAngle += 1; }},
        {"ground raised under the frame", [](World& w) { Edit(w, 2, 3); }},
        {"ground lowered under the frame", [](World& w) { Edit(w, 3, 5); }},
        {"the frame moved", [](World& w) { w.FrameX += 1; }},
        {"the frame grown", [](World& w) { w.FrameSize += 2; }},
        {"an object put", [](World& w) { w.CellObject[w.FrameX][w.FrameZ] = 3; }},
        {"another object put far off", [](World& w) { w.CellObject[28][3] = 4; }},
        {"the object cleared", [](World& w) { w.CellObject[w.FrameX][w.FrameZ] = 0; }},
        {"water poured far off", [](World& w) {
             for (int32_t i = 0; i < 2; ++i)
                 for (int32_t j = 0; j < 2; ++j) w.WaterDepth[26 + i][4 + j] += 30;
         }},
        {"the water flows", [](World&) {}},
        {"the water flows on", [](World&) {}},
        {"the water flows, meshes turning", [](World& w) { w.AnimAngle += 1; }},
        {"the water settles for 400 sweeps", [](World& w) {
             NullGl idle;
             for (int n = 0; n < 400; ++n) PaintScene(w, idle);
         }},
        {"the water still settling", [](World&) {}},
        {"the water cleared", [](World& w) { ClearAllWater(w); }},
        {"nothing changed after the clearing", [](World&) {}},
        {"water poured under the frame", [](World& w) {
             for (int32_t i = 0; i <= w.FrameSize; ++i)
                 for (int32_t j = 0; j <= w.FrameSize; ++j) w.WaterDepth[w.FrameX + i][w.FrameZ + j] += 80;
         }},
        {"the water under the frame flows", [](World&) {}},
        {"exposed", [](World&) {}, Step::kExposed},
        {"a window covered part of the view", [](World&) {}, Step::kCovered},
        {"resized", [](World&) {}, Step::kResized},
        {"after the resize, the meshes turn", [](World& w) { w.AnimAngle += 1; }},
        {"the camera stepped sideways", [](World& w) { w.CamX += 1; }},
        {"the view pitched", [](World&) {}, Step::kNothing, 3},
        {"the meshes turn after the pitch", [](World& w) { w.AnimAngle += 1; }, Step::kNothing, 3},
    };
    auto w = std::make_unique<World>(*frame_->base);
    w->FrameX = 28, w->FrameZ = 14, w->FrameSize = 4;
    w->CellObject[32][22] = 2;  // a mesh near the frame
    DamageGl kept(BatchingGl::kAllRules);
    int width = kWidth, height = kHeight;
    kept.SetWindowSize(width, height);
    std::unique_ptr<QOpenGLFramebufferObject> keptFbo = offscreen::Framebuffer(width, height);
    std::unique_ptr<QOpenGLFramebufferObject> referenceFbo = offscreen::Framebuffer(width, height);
    uint64_t skippedSeen = 0, partialSeen = 0;
    QImage previous;
    for (const Step& step : steps) {
        step.change(*w);
        if (step.window == Step::kExposed) kept.WholeNext();
        if (step.window == Step::kCovered) {
            // What another window left in the buffer, outside the seam; the
            // expose that follows asks for the whole window.
            keptFbo->bind();
            Scribble(width / 4, height / 4, width / 3, height / 2);
            kept.WholeNext();
        }
        if (step.window == Step::kResized) {
            width = 400, height = 300;
            keptFbo = offscreen::Framebuffer(width, height);
            referenceFbo = offscreen::Framebuffer(width, height);
            kept.SetWindowSize(width, height);
            FormResizeScene(kept, width, height);
            kept.Flush();
        }
        const DamageGl::Stats before = kept.stats();
        World reference = *w;  // the same water for both
        keptFbo->bind();
        const QImage got = offscreen::PaintFrame(*w, kept, *keptFbo, step.pitch);
        referenceFbo->bind();
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const QImage expected = offscreen::PaintFrame(reference, onePerDraw, *referenceFbo, step.pitch);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << step.name;
        const offscreen::Difference d = offscreen::Compare(got, expected);
        EXPECT_EQ(d.count, 0) << step.name << ": first at " << d.firstX << "," << d.firstY;
        if (d.count > 0) {
            got.save(QString("/tmp/ts-damage-%1-kept.png").arg(step.name));
            expected.save(QString("/tmp/ts-damage-%1-reference.png").arg(step.name));
        }
        const DamageGl::Stats& after = kept.stats();
        const bool skipped = after.framesSkipped > before.framesSkipped;
        const bool partial = after.framesPartial > before.framesPartial;
        const int changed = previous.size() == expected.size() ? offscreen::Compare(previous, expected).count : -1;
        previous = expected;
        std::cout << "[   INFO   ] " << step.name << " (" << changed << " pixels changed)" << ": " << (skipped ? "nothing drawn" : partial ? "drawn in a box of " : "drawn whole")
                  << (partial ? std::to_string(after.pixelsDrawn - before.pixelsDrawn) + " pixels" : std::string()) << "\n";
        skippedSeen += skipped;
        partialSeen += partial;
        // What must be drawn whole is.
        if (step.window != Step::kNothing || std::string(step.name) == "first frame" ||
            std::string(step.name) == "the camera stepped sideways" || std::string(step.name) == "the view pitched") {
            EXPECT_FALSE(skipped || partial) << step.name << " must be drawn whole";
        }
        if (std::string(step.name).rfind("nothing changed", 0) == 0 && offscreen::OnMesaDrawModule()) {
            EXPECT_EQ(changed, 0) << step.name;
            EXPECT_TRUE(skipped) << step.name << ": nothing to draw";
        }
    }
    if (offscreen::OnMesaDrawModule()) {
        EXPECT_GE(skippedSeen, 2u);
    }
    // Boxes on llvmpipe only, where the scissor test changes no fragment.
    if (offscreen::OnLlvmpipe()) {
        EXPECT_GE(partialSeen, 6u) << "the changes were drawn whole";
        EXPECT_LT(kept.stats().pixelsDrawn, uint64_t{kWidth} * kHeight * steps.size() / 2);
    } else if (offscreen::OnMesaDrawModule()) {
        EXPECT_EQ(partialSeen, 0u) << "boxes on llvmpipe only";
    } else {
        EXPECT_EQ(skippedSeen + partialSeen, 0u) << "the rule runs on llvmpipe and softpipe only";
    }
}

// The program's policy rests the rule after frames drawn whole for what
// changed; every frame is still the whole repaint's picture.
TEST_F(DamageRuleTest, ThePolicyChangesNoPicture) {
    auto w = std::make_unique<World>(*frame_->base);
    DamageGl kept(BatchingGl::kAllRules, BatchingGl::Policy::kWhereItPays);
    kept.SetWindowSize(kWidth, kHeight);
    std::unique_ptr<QOpenGLFramebufferObject> keptFbo = offscreen::Framebuffer(kWidth, kHeight);
    std::unique_ptr<QOpenGLFramebufferObject> referenceFbo = offscreen::Framebuffer(kWidth, kHeight);
    for (int paint = 0; paint < 50; ++paint) {
        if (paint >= 10 && paint < 30) w->CamX += 1;  // drawn whole: the policy rests
        if (paint % 3 == 0) w->AnimAngle += 1;
        World reference = *w;
        keptFbo->bind();
        const QImage got = offscreen::PaintFrame(*w, kept, *keptFbo, 0);
        referenceFbo->bind();
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const QImage expected = offscreen::PaintFrame(reference, onePerDraw, *referenceFbo, 0);
        const offscreen::Difference d = offscreen::Compare(got, expected);
        EXPECT_EQ(d.count, 0) << "paint " << paint << ", the first at " << d.firstX << "," << d.firstY;
    }
    if (offscreen::OnMesaDrawModule()) {
        EXPECT_GT(kept.stats().framesRested, 5u);
    }
    if (offscreen::OnLlvmpipe()) {
        EXPECT_GT(kept.stats().framesPartial + kept.stats().framesSkipped, 12u) << "never compared again";
    }
}

// Without the expose's whole repaint, what covered the window would stay:
// the comparison above sees a frame that keeps a wrong pixel.
TEST_F(DamageRuleTest, PixelsLostOutsideTheSeamStayUnlessTheWindowIsDrawnWhole) {
    if (!offscreen::OnMesaDrawModule()) GTEST_SKIP() << "the rule runs on llvmpipe and softpipe only";
    auto w = std::make_unique<World>(*frame_->base);
    DamageGl kept(BatchingGl::kAllRules);
    kept.SetWindowSize(kWidth, kHeight);
    std::unique_ptr<QOpenGLFramebufferObject> fbo = offscreen::Framebuffer(kWidth, kHeight);
    // The second frame finds the state the first left: from the third on
    // the frames are the same.
    offscreen::PaintFrame(*w, kept, *fbo, 10);
    offscreen::PaintFrame(*w, kept, *fbo, 10);
    const QImage first = offscreen::PaintFrame(*w, kept, *fbo, 10);
    for (const bool announced : {false, true}) {
        fbo->bind();
        Scribble(10, 10, 40, 30);
        if (announced) kept.WholeNext();
        const QImage again = offscreen::PaintFrame(*w, kept, *fbo, 10);
        if (announced) {
            EXPECT_EQ(offscreen::Compare(again, first).count, 0);
        } else {
            EXPECT_EQ(offscreen::Compare(again, first).count, 40 * 30) << "the frame was drawn after all";
        }
    }
}

// The kept back buffer: a double-buffered window cleared to three colours
// with a swap after each still has the third in its back buffer, on the
// drivers where the rule runs. (GLX_EXT_buffer_age is not offered there.)
TEST(KeptBackBuffer, AfterASwapTheBackBufferHoldsTheFramePresented) {
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format = offscreen::ProgramFormat();
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    window.setFormat(format);
    window.resize(64, 48);
    window.show();
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    for (int i = 0; i < 50 && !window.isExposed(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(context.makeCurrent(&window));
    if (!offscreen::OnMesaDrawModule()) GTEST_SKIP() << "a fact of llvmpipe and softpipe only";
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : colours) {
        glClearColor(c[0], c[1], c[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        context.swapBuffers(&window);
        ASSERT_TRUE(context.makeCurrent(&window));
    }
    glReadBuffer(GL_BACK);
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255) << "the back buffer does not hold the frame presented";
    context.doneCurrent();
    // The offscreen frame of the other tests is current again.
}

}  // namespace
}  // namespace ts
