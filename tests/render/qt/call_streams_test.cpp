// Call streams through the seam that the scene pass does not make but the
// seam accepts: the window's sink with every rule must paint each of them as
// one draw call per primitive paints it, pixel for pixel.

#include <gtest/gtest.h>

#include <QImage>

#include <GL/gl.h>

#include <functional>
#include <memory>

#include "driver_rules.h"
#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"

namespace ts {
namespace {

constexpr int kWidth = 320, kHeight = 256;

class CallStreamsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = new offscreen::Context;
        ASSERT_TRUE(context_->Create()) << "no OpenGL context";
        fbo_ = offscreen::Framebuffer(kWidth, kHeight).release();
    }
    static void TearDownTestSuite() {
        delete fbo_;
        delete context_;
    }

    // Paints `stream` through `sink` from a cleared frame in a plain state:
    // depth test on, no lighting, texturing, fog or blending, culling off.
    static QImage Paint(BatchingGl& sink, const std::function<void(GlSink&)>& stream) {
        fbo_->bind();
        sink.Viewport(0, 0, kWidth, kHeight);
        sink.ClearColor(0, 0, 0, 1);
        sink.Clear(kColorBufferBit | kDepthBufferBit);
        sink.Enable(Cap::DepthTest);
        for (const Cap cap : {Cap::Lighting, Cap::Texture2D, Cap::Fog, Cap::Blend, Cap::CullFace,
                              Cap::PointSmooth, Cap::LineSmooth, Cap::PolygonSmooth})
            sink.Disable(cap);
        stream(sink);
        sink.Flush();
        glFinish();
        return fbo_->toImage();
    }

    // The stream through the reference and through every rule: the pictures
    // must be equal, and the reference must show `shown` somewhere.
    static BatchingGl::Stats ExpectTheReference(const char* what, QRgb shown,
                                                const std::function<void(GlSink&)>& stream) {
        BatchingGl reference(BatchingGl::kOnePerDraw);
        const QImage expected = Paint(reference, stream);
        BatchingGl fast(BatchingGl::kAllRules);
        const QImage got = Paint(fast, stream);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        int shownPixels = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) shownPixels += (expected.pixel(x, y) | 0xFF000000u) == shown;
        EXPECT_GT(shownPixels, 100) << what << ": the stream does not show what it is about";
        const offscreen::Difference d = offscreen::Compare(got, expected);
        EXPECT_EQ(d.count, 0) << what << ": first at " << d.firstX << "," << d.firstY;
        if (d.count > 0) {
            expected.save(QString("/tmp/ts-stream-%1-reference.png").arg(what));
            got.save(QString("/tmp/ts-stream-%1-fast.png").arg(what));
        }
        return fast.stats();
    }

    static offscreen::Context* context_;
    static QOpenGLFramebufferObject* fbo_;
};

offscreen::Context* CallStreamsTest::context_ = nullptr;
QOpenGLFramebufferObject* CallStreamsTest::fbo_ = nullptr;

void Triangle(GlSink& gl, const float (&c)[3][3]) {
    gl.Begin(Prim::Triangles);
    for (const auto& p : c) gl.Vertex3f(p[0], p[1], p[2]);
    gl.End();
}

// The eye at the origin looking down -z, near plane 1, far plane 100.
void LookAhead(GlSink& gl, double left, double right) {
    gl.MatrixMode(MatrixMode::Projection);
    gl.LoadIdentity();
    gl.Frustum(left, right, -1, 1, 1, 100);
    gl.MatrixMode(MatrixMode::ModelView);
    gl.LoadIdentity();
}

// The viewport moved to the right half after the matrices were set and
// something was drawn: a far triangle, then a near quad over its left part.
// The part of the triangle that shows must be drawn whole.
TEST_F(CallStreamsTest, ViewportChangedAfterTheMatrices) {
    const BatchingGl::Stats stats = ExpectTheReference("viewport", 0xFFFF0000u, [](GlSink& gl) {
        LookAhead(gl, -1, 1);
        gl.Color3f(0, 0, 1);
        Triangle(gl, {{-0.9f, -0.9f, -2}, {-0.5f, -0.9f, -2}, {-0.7f, -0.5f, -2}});
        gl.Viewport(kWidth / 2, 0, kWidth / 2, kHeight);
        gl.Color3f(1, 0, 0);
        Triangle(gl, {{-40, -40, -50}, {40, -40, -50}, {0, 40, -50}});
        gl.Color3f(0, 1, 0);
        gl.Begin(Prim::Quads);
        const float corners[4][2] = {{-1.8f, -1.8f}, {0.2f, -1.8f}, {0.2f, 1.8f}, {-1.8f, 1.8f}};
        for (const auto& xy : corners) gl.Vertex3f(xy[0], xy[1], -2);
        gl.End();
    });
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesBoxed, 0)) << "the triangle drawn in a box";
}

// Tiles of a frame over a triangle, seen from above through a frustum
// mirrored or not, drawn with culling on, each tile in a state of its own or
// all in one; the triangle below them is drawn with culling off.
void TilesOverATriangle(GlSink& gl, bool mirrored, bool callEach) {
    LookAhead(gl, mirrored ? 1 : -1, mirrored ? -1 : 1);
    gl.Rotatef(90, 1, 0, 0);  // looking down -y
    gl.Disable(Cap::CullFace);
    gl.Color3f(1, 0, 0);
    Triangle(gl, {{-3, -10, -3}, {3, -10, -3}, {0, -10, 3}});
    gl.Enable(Cap::CullFace);
    gl.Color3f(0, 1, 0);
    uint32_t texture = 0;
    for (float x = -6; x < 6; x += 2)
        for (float z = -6; z < 6; z += 2) {
            // With texturing off the bound texture changes no pixel, but a
            // new binding starts a new driver draw call.
            if (callEach) gl.BindTexture(++texture % 2 + 1);
            gl.Begin(Prim::Polygon);
            gl.Vertex3f(x, -5, z);
            gl.Vertex3f(x, -5, z + 2);
            gl.Vertex3f(x + 2, -5, z + 2);
            gl.Vertex3f(x + 2, -5, z);
            gl.End();
        }
}

// A mirrored frustum (left > right) with culling on: tiles wound
// counter-clockwise seen from above are culled as seen through it, and the
// triangle below them shows.
TEST_F(CallStreamsTest, MirroredFrustumCullsTheTilesOverATriangle) {
    for (const bool mirrored : {false, true}) {
        const BatchingGl::Stats stats =
            ExpectTheReference(mirrored ? "mirrored" : "unmirrored", mirrored ? 0xFFFF0000u : 0xFF00FF00u,
                               [&](GlSink& gl) { TilesOverATriangle(gl, mirrored, false); });
        // Unmirrored, the tiles show and the triangle under them is left out.
        if (!mirrored) {
            EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesCovered, 0));
        }
    }
}

// Tiles that share corners but reach the driver in draw calls of their own
// still cover the triangle below them without a gap.
TEST_F(CallStreamsTest, TilesInDrawCallsOfTheirOwnCoverWithoutGaps) {
    const BatchingGl::Stats stats = ExpectTheReference("tiles-apart", 0xFF00FF00u,
                                                       [](GlSink& gl) { TilesOverATriangle(gl, false, true); });
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesCovered, 0));
    EXPECT_GE(stats.drawCalls, 36u) << "the tiles share draw calls";
}

}  // namespace
}  // namespace ts
