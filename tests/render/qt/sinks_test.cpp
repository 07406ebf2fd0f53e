// The batching sink must paint exactly the picture of the direct sink: one
// frame through each into its own framebuffer, compared pixel for pixel.

#include <gtest/gtest.h>

#include <QImage>

#include <new>

#include "support/allocation_count.h"
#include "support/scene_worlds.h"
#include "driver_rules.h"
#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/damage_rule.h"
#include "render/gl/direct_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"

#include <GL/gl.h>
#include <sched.h>

namespace ts {
namespace {

constexpr int kWidth = 640, kHeight = 512;

struct Scene {
    const char* name;
    bool hills, populated;
    int32_t yaw;
    float pitch;  // degrees about x, as the pitch keys leave it in the model-view
    Extended camX, camY, camZ;
};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

class SinksTest : public ::testing::TestWithParam<Scene> {
protected:
    static void SetUpTestSuite() {
        frame_ = new offscreen::Frame;
        ASSERT_TRUE(frame_->Create(kWidth, kHeight)) << "no OpenGL context";
    }
    static void TearDownTestSuite() { delete frame_; }

    // Paints `scene` once through `sink` from a fresh copy of the world.
    static QImage Paint(const Scene& scene, GlSink& sink) {
        auto w = std::make_unique<World>(*frame_->base);
        if (scene.hills) scenes::Hills(*w);
        if (scene.populated) scenes::PopulateInView(*w);
        w->Yaw = scene.yaw;
        w->CamX = scene.camX;
        w->CamY = scene.camY;
        w->CamZ = scene.camZ;
        // A few frames first, so that the water has spread.
        NullGl idle;
        for (int i = 0; i < 3; ++i) PaintScene(*w, idle);
        return offscreen::PaintFrame(*w, sink, *frame_->fbo, scene.pitch);
    }

    static offscreen::Frame* frame_;
};

offscreen::Frame* SinksTest::frame_ = nullptr;

TEST_P(SinksTest, BatchedFrameIsPixelForPixelTheDirectFrame) {
    const Scene& scene = GetParam();
    DirectGl direct;
    const QImage expected = Paint(scene, direct);
    BatchingGl batching;
    const QImage got = Paint(scene, batching);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The picture is a real scene, not a cleared buffer.
    EXPECT_GT(offscreen::ColourCount(expected, 7), 50u) << scene.name;

    ASSERT_EQ(got.size(), expected.size());
    const offscreen::Difference d = offscreen::Compare(got, expected);
    if (d.count > 0) {
        expected.save(QString("/tmp/ts-direct-%1.png").arg(scene.name));
        got.save(QString("/tmp/ts-batched-%1.png").arg(scene.name));
    }
    EXPECT_EQ(d.count, 0) << scene.name << ": first at " << d.firstX << "," << d.firstY;

    // And it got there with fewer driver calls, leaving out what is not in view.
    EXPECT_GT(batching.stats().primitivesCulled, 0u);
    EXPECT_GT(batching.stats().drawCalls, 0u);
}

// After the first paint the batching sink has all the room it needs: a paint
// of objects, flames, meshes and a frame of 150 cells over water allocates
// nothing, on the painting thread nor on the sink's helper thread.
TEST_F(SinksTest, BatchedPaintAllocatesNothing) {
    auto w = std::make_unique<World>(*frame_->base);
    scenes::PopulateInView(*w);
    scenes::FloodedFrame(*w);
    // Every rule in every batch, so that the helper works in each paint.
    BatchingGl batching(BatchingGl::kAllRules);
    // The first paint learns the context's state; the second is the first
    // with every rule at work, and its buffers then have their sizes.
    PaintScene(*w, batching);
    PaintScene(*w, batching);
    glFinish();
    const uint64_t jobsBefore = batching.stats().helperJobs;
    const test::Allocations counted = test::AllocationsOf([&] { PaintScene(*w, batching); });
    EXPECT_EQ(counted.total, 0u);
    EXPECT_EQ(counted.helper, 0u);
    glFinish();
    EXPECT_GT(batching.stats().drawCalls, 0u);
    // The helper took part in the paint counted, where it can.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (offscreen::OnLlvmpipe() && sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2) {
        EXPECT_GT(batching.stats().helperJobs, jobsBefore);
    }
}

// A job of the sink's helper thread that fails (here its memory runs out)
// fails that paint as any paint error does: the error reaches the painting
// thread's caller, what the sink held is dropped, and the next paint is the
// picture of every primitive drawn on its own.
TEST_F(SinksTest, AFailedHelperJobFailsThatPaintAlone) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (!offscreen::OnLlvmpipe() || sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "the helper works only on llvmpipe with two cores or more";
    const Scene scene{"populated", false, true, 0, 0, 300, -10, 300};
    BatchingGl reference(BatchingGl::kOnePerDraw);
    const QImage expected = Paint(scene, reference);
    BatchingGl batching(BatchingGl::kAllRules);  // fresh: its helper's buffers grow in the first paint
    test::FailNextHelperAllocation();
    EXPECT_THROW(Paint(scene, batching), std::bad_alloc);
    EXPECT_FALSE(test::HelperFailurePending()) << "the helper allocated nothing";
    test::g_failOnHelper = false;
    const QImage got = Paint(scene, batching);
    EXPECT_EQ(offscreen::Compare(got, expected).count, 0);
    EXPECT_GT(batching.stats().trianglesOccluded, 0u);
}

// Where nothing is hidden the occluded-triangle rule only costs time: the
// program's sink then tries it only every 16th paint, and the picture stays
// the same throughout.
TEST_F(SinksTest, OccludedRuleRestsWhereItLeavesNothingOut) {
    const Scene start{"start", false, false, 0, 0, 300, -10, 300};
    BatchingGl reference(BatchingGl::kOnePerDraw);
    const QImage expected = Paint(start, reference);
    BatchingGl batching;  // the program's rules
    QImage got;
    for (int paint = 0; paint < 40; ++paint) got = Paint(start, batching);
    EXPECT_EQ(batching.stats().trianglesOccluded, 0u);
    if (offscreen::OnLlvmpipe()) {
        EXPECT_GE(batching.stats().occludedSkipped, 30u);
        EXPECT_LT(batching.stats().occludedSkipped, 38u) << "never tried again";
    } else {
        EXPECT_EQ(batching.stats().occludedSkipped, 0u) << "the rule runs on llvmpipe only";
    }
    EXPECT_EQ(offscreen::Compare(got, expected).count, 0);
}

// A quad that face culling left out may be drawn again with culling off: the
// second is no repeat of a quad that was drawn, and the sink draws it.
TEST_F(SinksTest, QuadRepeatedWithCullingOffIsDrawn) {
    const auto paint = [](BatchingGl& sink) {
        frame_->fbo->bind();
        DirectGl direct;
        direct.MatrixMode(MatrixMode::ModelView);
        direct.LoadIdentity();
        sink.Clear(kColorBufferBit | kDepthBufferBit);
        sink.Enable(Cap::DepthTest);
        // Clockwise as the eye sees it: a back face.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const bool cull : {true, false}) {
            if (cull) sink.Enable(Cap::CullFace); else sink.Disable(Cap::CullFace);
            sink.Begin(Prim::Quads);
            for (const auto& xy : corners) {
                sink.TexCoord2f(xy[0] * 0.5f, xy[1] * 0.5f);
                sink.Vertex3f(xy[0], xy[1], -5);
            }
            sink.End();
        }
        sink.Enable(Cap::CullFace);
        sink.Flush();
        glFinish();
        return frame_->fbo->toImage();
    };
    BatchingGl reference(BatchingGl::kOnePerDraw);
    const QImage expected = paint(reference);
    BatchingGl batching;
    const QImage got = paint(batching);
    EXPECT_EQ(batching.stats().quadsRepeated, 0u);
    EXPECT_NE(expected.pixel(kWidth / 2, kHeight / 2), expected.pixel(2, 2)) << "the quad is not drawn";
    EXPECT_EQ(offscreen::Compare(got, expected).count, 0);
}

// The rules that rest on llvmpipe's facts run only on llvmpipe; elsewhere
// the sink keeps to the view-volume test and hidden copies.
TEST_F(SinksTest, RulesRestingOnLlvmpipeRunOnlyThere) {
    auto w = std::make_unique<World>(*frame_->base);
    BatchingGl batching;
    PaintScene(*w, batching);
    // The kept back buffer that the damage rule rests on is a fact of
    // softpipe too.
    const unsigned expected = offscreen::OnLlvmpipe()        ? BatchingGl::kAllRules
                              : offscreen::OnMesaDrawModule() ? BatchingGl::kViewVolume | BatchingGl::kHiddenCopies |
                                                                    BatchingGl::kDamage
                                                              : BatchingGl::kViewVolume | BatchingGl::kHiddenCopies;
    EXPECT_EQ(batching.RulesRunning(), expected)
        << "on " << reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    BatchingGl reference(BatchingGl::kOnePerDraw);
    PaintScene(*w, reference);
    EXPECT_EQ(reference.RulesRunning(), BatchingGl::kOnePerDraw);
}

// The window's sink, which keeps the last frame's calls, allocates nothing
// in a paint once its buffers have their sizes: a still picture, the meshes
// turning (drawn in a box), the camera moving (drawn whole).
TEST_F(SinksTest, TheWindowsSinkAllocatesNothingInAPaint) {
    auto w = std::make_unique<World>(*frame_->base);
    scenes::PopulateInView(*w);
    DamageGl sink(BatchingGl::kAllRules);
    sink.SetWindowSize(kWidth, kHeight);
    for (const int change : {0, 1, 2}) {
        // Three frames of each kind first, so that both of the frames the
        // sink keeps have grown to it.
        for (int n = 0; n < 4; ++n) {
            if (change == 1) w->AnimAngle += 1;
            if (change == 2) w->CamX += 1;
            const test::Allocations counted = test::AllocationsOf([&] { PaintScene(*w, sink); });
            if (n == 3) {
                EXPECT_EQ(counted.total, 0u) << "change " << change;
            }
            glFinish();
        }
    }
    if (offscreen::OnMesaDrawModule()) {
        EXPECT_GT(sink.stats().framesSkipped, 0u);
    }
    if (offscreen::OnLlvmpipe()) {
        EXPECT_GT(sink.stats().framesPartial, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SinksTest,
    ::testing::Values(Scene{"start", false, false, 0, 0, 300, -10, 300},
                      Scene{"populated", false, true, 0, 0, 300, -10, 300},
                      Scene{"hills", true, true, 0, 10, 300, -40, 330},
                      Scene{"turned", true, true, 135, 25, 450, -50, 400},
                      Scene{"above", true, true, 300, 60, 700, -120, 700}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ts
