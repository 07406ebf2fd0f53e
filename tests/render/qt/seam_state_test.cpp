// State that the window's sink holds back through the seam or reads from the
// context: every value painted by each sink as DirectGl, which sends every
// call as it comes, paints it. Small designed streams (large quads well inside
// the view, so that no primitive depends on what shares its draw call), each
// painted through DirectGl, through BatchingGl with one draw call per
// primitive and through BatchingGl with every rule, from the same context
// state; colours, alpha and depths compared, and the errors the driver
// reports.

// The blend state the seam cannot set is set here through GL 2.0 calls.
#define GL_GLEXT_PROTOTYPES 1

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "driver_rules.h"
#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"

namespace ts {
namespace {

constexpr int kWidth = 128, kHeight = 96;

// What the framebuffer holds after a stream, and the first error the driver
// reported while it was painted.
struct Picture {
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> depth;
    GLenum error = GL_NO_ERROR;
    bool operator==(const Picture& o) const { return rgba == o.rgba && depth == o.depth && error == o.error; }
};

// The first pixel where two pictures differ, as text ("" where none does).
std::string FirstDifference(const Picture& a, const Picture& b) {
    if (a.error != b.error) return "error " + std::to_string(a.error) + " against " + std::to_string(b.error);
    for (size_t i = 0; i < a.depth.size(); ++i) {
        if (std::memcmp(&a.rgba[4 * i], &b.rgba[4 * i], 4) == 0 && a.depth[i] == b.depth[i]) continue;
        const auto rgba = [](const Picture& p, size_t k) {
            std::string s;
            for (int c = 0; c < 4; ++c) s += (c ? "," : "") + std::to_string(p.rgba[4 * k + c]);
            return s + " depth " + std::to_string(p.depth[k]);
        };
        return "pixel " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + " (from the bottom left): " +
               rgba(a, i) + " against " + rgba(b, i);
    }
    return "";
}

using Stream = std::function<void(GlSink&)>;

// The sinks compared with DirectGl.
struct Batching {
    const char* name;
    unsigned rules;
};
constexpr Batching kBatching[] = {{"one draw per primitive", BatchingGl::kOnePerDraw},
                                  {"every rule", BatchingGl::kAllRules}};

class SeamStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = new offscreen::Context;
        ASSERT_TRUE(context_->Create()) << "no OpenGL context";
        fbo_ = offscreen::Framebuffer(kWidth, kHeight).release();
        // A texture of opaque and half-transparent texels.
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        uint8_t texels[4 * 4 * 4];
        for (int i = 0; i < 16; ++i) {
            texels[4 * i] = static_cast<uint8_t>(40 + 13 * i);
            texels[4 * i + 1] = static_cast<uint8_t>(200 - 9 * i);
            texels[4 * i + 2] = static_cast<uint8_t>(90 + 5 * i);
            texels[4 * i + 3] = i % 3 == 0 ? 255 : 128;
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    static void TearDownTestSuite() {
        glDeleteTextures(1, &texture_);
        delete fbo_;
        delete context_;
    }

    // The context as every stream finds it: identity matrices, depth test
    // on (GL_LESS), blending on (source alpha, one minus source alpha), decal
    // texturing, nothing else on; both buffers cleared, the colour buffer's
    // alpha to a half. `context` then sets what the seam cannot.
    static void Reset(const std::function<void()>& context) {
        fbo_->bind();
        while (glGetError() != GL_NO_ERROR) {
        }
        for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glViewport(0, 0, kWidth, kHeight);
        for (const GLenum cap : {GL_CULL_FACE, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_FOG, GL_TEXTURE_2D,
                                 GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_SCISSOR_TEST,
                                 GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST})
            glDisable(cap);
        glScissor(0, 0, kWidth, kHeight);
        glPolygonOffset(0, 0);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendColor(0.3f, 0.6f, 0.9f, 0.4f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0);
        glColor3f(1, 1, 1);
        glClearColor(0.2f, 0.4f, 0.6f, 0.5f);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (context) context();
    }

    static Picture Paint(GlSink& sink, const Stream& stream, const std::function<void()>& context) {
        Reset(context);
        stream(sink);
        sink.Flush();
        Picture p;
        p.error = glGetError();
        while (glGetError() != GL_NO_ERROR) {
        }
        offscreen::ReadColoursAndDepths(kWidth, kHeight, p.rgba, p.depth);
        return p;
    }

    // The stream through DirectGl, and through each batching sink: the same
    // picture. Returns DirectGl's, and the batching sinks' figures (the last
    // sink's: every rule).
    static Picture ExpectDirectGlsPicture(const std::string& what, const Stream& stream,
                                          const std::function<void()>& context = {},
                                          BatchingGl::Stats* stats = nullptr) {
        DirectGl direct;
        const Picture expected = Paint(direct, stream, context);
        for (const Batching& b : kBatching) {
            BatchingGl sink(b.rules);
            const Picture got = Paint(sink, stream, context);
            EXPECT_EQ(FirstDifference(got, expected), "") << what << ", " << b.name;
            if (stats != nullptr) *stats = sink.stats();
        }
        return expected;
    }

    static offscreen::Context* context_;
    static QOpenGLFramebufferObject* fbo_;
    static GLuint texture_;
};

offscreen::Context* SeamStateTest::context_ = nullptr;
QOpenGLFramebufferObject* SeamStateTest::fbo_ = nullptr;
GLuint SeamStateTest::texture_ = 0;

// An axis-aligned quad in clip coordinates (identity matrices), counter-
// clockwise, in one colour, with texture coordinates over the texture.
void Quad(GlSink& gl, float x0, float y0, float x1, float y1, float z, float r, float g, float b) {
    gl.Color3f(r, g, b);
    gl.Begin(Prim::Quads);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(x0, y0, z);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(x1, y0, z);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(x1, y1, z);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(x0, y1, z);
    gl.End();
}

// Every blend factor GL has, on either side, and a value that is none: held
// back or sent at once, each is drawn with as DirectGl draws with it (GL_ZERO,
// 0, is a factor like any other), and each the driver refuses is refused
// alike. Each pair is set after a draw in another function, again after it
// was set back and forth with nothing drawn between, and left to the next
// frame, which draws in it before setting another.
TEST_F(SeamStateTest, EveryBlendFactorIsDrawnWithAsDirectGlDrawsWithIt) {
    static constexpr uint32_t kFactors[] = {
        GL_ZERO,           GL_ONE,
        GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
        GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
        GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
        GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
        GL_SRC_ALPHA_SATURATE,
        GL_LESS,  // not a blend factor
    };
    // Each factor on each side: against GL_ZERO, against the program's own
    // pair's factor, and against itself.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const uint32_t f : kFactors) {
        pairs.emplace_back(f, GL_ZERO);
        pairs.emplace_back(GL_ZERO, f);
        pairs.emplace_back(f, GL_ONE_MINUS_SRC_ALPHA);
        pairs.emplace_back(GL_SRC_ALPHA, f);
        pairs.emplace_back(f, f);
    }
    std::set<std::vector<uint8_t>> pictures;
    int refused = 0;
    for (const auto& pair : pairs) {
        const uint32_t src = pair.first, dst = pair.second;
        const Stream stream = [src, dst](GlSink& gl) {
            // In the context's function: an opaque quad, then in (src,
            // dst) opaque quads over it and beside it, and a textured
            // one with translucent texels.
            Quad(gl, -0.9f, -0.9f, 0.2f, 0.9f, 0.5f, 0.9f, 0.3f, 0.1f);
            gl.BlendFunc(src, dst);
            Quad(gl, -0.5f, -0.6f, 0.6f, 0.6f, 0.2f, 0.1f, 0.7f, 0.4f);
            Quad(gl, 0.65f, -0.9f, 0.95f, 0.9f, 0.4f, 0.5f, 0.5f, 0.9f);
            gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
            gl.BlendFunc(src, dst);
            gl.Enable(Cap::Texture2D);
            gl.TexEnvMode(GL_MODULATE);
            Quad(gl, -0.2f, -0.3f, 0.9f, 0.3f, 0.1f, 1, 1, 1);
            gl.Disable(Cap::Texture2D);
            gl.Flush();
            // The next frame draws in (src, dst) as the context keeps it.
            Quad(gl, -0.95f, -0.2f, 0.0f, 0.95f, 0.0f, 0.6f, 0.2f, 0.8f);
            gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
            Quad(gl, -0.95f, -0.95f, -0.5f, -0.5f, -0.5f, 0.3f, 0.9f, 0.9f);
        };
        char what[48];
        std::snprintf(what, sizeof what, "BlendFunc(0x%x, 0x%x)", src, dst);
        const Picture direct = ExpectDirectGlsPicture(what, stream);
        pictures.insert(direct.rgba);
        refused += direct.error != GL_NO_ERROR;
    }
    // The factors give many pictures (some pairs give one picture: a factor
    // against itself, or factors the quads' colours make equal), and the
    // driver refuses at least the pairs with the value that is no factor.
    EXPECT_GT(pictures.size(), 60u);
    EXPECT_GE(refused, 5);
}

// Opaque quads as the program draws its scene (blending on with source
// alpha, one minus source alpha; colours of alpha 1; the depth test on): a
// far quad wholly behind a near one (the occluded rule leaves it out), a
// large triangle partly behind it (drawn in a box), and quads beside them
// (drawn with blending off). Culling and texturing off, as the program
// sets them; the blend function as the program sets it, or (setFunction
// false) as the context has it.
void OpaqueLayers(GlSink& gl, bool setFunction = true) {
    gl.Disable(Cap::CullFace);
    gl.Disable(Cap::Texture2D);
    gl.Enable(Cap::Blend);
    if (setFunction) gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
    Quad(gl, -0.5f, -0.5f, 0.1f, 0.5f, 0.6f, 0.8f, 0.2f, 0.3f);
    gl.Color3f(0.2f, 0.3f, 0.9f);
    gl.Begin(Prim::Triangles);
    gl.Vertex3f(-0.8f, -0.8f, 0.7f);
    gl.Vertex3f(0.95f, -0.8f, 0.7f);
    gl.Vertex3f(0.95f, 0.95f, 0.7f);
    gl.End();
    Quad(gl, -0.97f, -0.97f, 0.3f, 0.7f, 0.2f, 0.3f, 0.8f, 0.3f);
    Quad(gl, 0.6f, 0.1f, 0.9f, 0.9f, 0.1f, 0.6f, 0.6f, 0.1f);
}

// The rules that leave triangles out and switch blending off take a
// fragment of alpha 1 for one blending writes as it is. That holds for the
// equation GL_FUNC_ADD, on colour and alpha, and for alpha factors equal to
// the colour factors; the seam sets neither, so a context may have others.
TEST_F(SeamStateTest, BlendEquationsAndAlphaFactorsOfTheContextAreDrawnWith) {
    struct Case {
        const char* what;
        GLenum rgb, alpha;              // the blend equations
        GLenum srcAlpha, dstAlpha;      // the alpha factors
        bool again;                     // the stream sets the program's function once more
    };
    static constexpr Case kCases[] = {
        {"add", GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {"subtract", GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {"reverse subtract", GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA, false},
        {"min", GL_MIN, GL_MIN, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {"max", GL_MAX, GL_MAX, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {"min on alpha only", GL_FUNC_ADD, GL_MIN, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {"alpha factors of their own", GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_ONE, false},
        {"alpha factors of their own, set again", GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_ONE, true},
    };
    for (const Case& c : kCases) {
        BatchingGl::Stats stats;
        ExpectDirectGlsPicture(
            c.what,
            [&c](GlSink& gl) {
                OpaqueLayers(gl, false);
                if (c.again) {
                    gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
                    Quad(gl, -0.9f, 0.6f, -0.6f, 0.9f, 0.0f, 0.9f, 0.9f, 0.9f);
                }
            },
            [&c] {
                glBlendEquationSeparate(c.rgb, c.alpha);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, c.srcAlpha, c.dstAlpha);
            },
            &stats);
        // Where blending adds, the rules are at work on this scene.
        if (c.rgb == GL_FUNC_ADD && c.alpha == GL_FUNC_ADD && c.srcAlpha == GL_SRC_ALPHA) {
            EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesOccluded, 0)) << c.what;
            EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesBoxed, 0)) << c.what;
            EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.callsUnblended, 0)) << c.what;
        }
    }
}

// Colour material switched off leaves the material the current colour: what
// immediate mode leaves, after array draws too, after a switch on and off
// with nothing drawn, and with colour material on from the context or from
// the frame before, also where that frame's only primitive lay outside the
// view (Mesa takes the colour, and the material set before it on the
// context, into the material only at a draw). Lit quads after it show the
// material.
TEST_F(SeamStateTest, ColourMaterialSwitchedOffLeavesTheMaterialImmediateModeLeaves) {
    const auto lit = [](GlSink& gl) {
        gl.Enable(Cap::Lighting);
        gl.Enable(Cap::Light0);
        gl.Disable(Cap::Blend);
    };
    const auto litQuad = [](GlSink& gl, float y) {
        gl.Normal3f(0.3f, 0.4f, 0.866f);
        Quad(gl, -0.9f, y, 0.9f, y + 0.4f, 0.0f, 0.1f, 0.1f, 0.9f);
    };
    struct Case {
        const char* what;
        bool onFromTheContext;
        std::function<void(GlSink&)> stream;
    };
    const Case kCases[] = {
        {"off after array draws", false,
         [&](GlSink& gl) {
             lit(gl);
             gl.Enable(Cap::ColorMaterial);
             Quad(gl, -0.9f, -0.9f, 0.9f, -0.6f, 0.5f, 0.9f, 0.2f, 0.1f);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.5f);
             gl.Color3f(0.2f, 0.9f, 0.2f);
             litQuad(gl, 0.0f);
         }},
        {"off with a colour after the last vertex", false,
         [&](GlSink& gl) {
             lit(gl);
             gl.Enable(Cap::ColorMaterial);
             Quad(gl, -0.9f, -0.9f, 0.9f, -0.6f, 0.5f, 0.9f, 0.2f, 0.1f);
             gl.Color3f(0.7f, 0.7f, 0.1f);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.5f);
         }},
        {"on and off with nothing drawn", false,
         [&](GlSink& gl) {
             lit(gl);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.9f);
             gl.Color3f(0.9f, 0.5f, 0.1f);
             gl.Enable(Cap::ColorMaterial);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.4f);
         }},
        {"on from the context", true,
         [&](GlSink& gl) {
             lit(gl);
             gl.Color3f(0.3f, 0.8f, 0.8f);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.5f);
         }},
        {"off in the next frame", false,
         [&](GlSink& gl) {
             lit(gl);
             gl.Enable(Cap::ColorMaterial);
             Quad(gl, -0.9f, -0.9f, 0.9f, -0.6f, 0.5f, 0.9f, 0.2f, 0.1f);
             gl.Flush();
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.5f);
         }},
        {"off in the frame after one drawn wholly outside the view", false,
         [&](GlSink& gl) {
             gl.Enable(Cap::ColorMaterial);
             Quad(gl, 1.2f, -0.9f, 1.8f, -0.6f, 0.5f, 0.9f, 0.2f, 0.1f);
             gl.Flush();
             gl.Disable(Cap::ColorMaterial);
             lit(gl);
             litQuad(gl, -0.5f);
         }},
        {"already off", false,
         [&](GlSink& gl) {
             lit(gl);
             gl.Enable(Cap::ColorMaterial);
             Quad(gl, -0.9f, -0.9f, 0.9f, -0.6f, 0.5f, 0.9f, 0.2f, 0.1f);
             gl.Disable(Cap::ColorMaterial);
             gl.Color3f(0.9f, 0.9f, 0.9f);
             gl.Disable(Cap::ColorMaterial);
             litQuad(gl, -0.5f);
         }},
    };
    for (const Case& c : kCases) {
        const Picture direct = ExpectDirectGlsPicture(c.what, c.stream, [&c] {
            if (c.onFromTheContext) glEnable(GL_COLOR_MATERIAL);
        });
        // The lit quad shows a material that is not the start's grey.
        const uint8_t* at = &direct.rgba[size_t{4} * (kWidth * (kHeight * 3 / 8) + kWidth / 2)];
        EXPECT_FALSE(at[0] == at[1] && at[1] == at[2]) << c.what << ": the lit quad is grey";
    }
}

// A scissor test the stream switches on within a frame (Enable of a cap
// the sink does not hold back) cuts what follows as it cuts it in DirectGl;
// the occluded rule's boxes, which use the scissor test themselves, rest
// while it is on, and are at work before it.
TEST_F(SeamStateTest, ScissorTestSwitchedOnWithinAFrameCutsWhatFollows) {
    BatchingGl::Stats stats;
    ExpectDirectGlsPicture(
        "scissor test on within the frame",
        [](GlSink& gl) {
            OpaqueLayers(gl);
            gl.MatrixMode(MatrixMode::ModelView);  // a new batch, its facts known
            gl.Enable(static_cast<Cap>(GL_SCISSOR_TEST));
            OpaqueLayers(gl);
            gl.MatrixMode(MatrixMode::ModelView);
            // Nearest of all, over the whole view: only the scissor box shows it.
            Quad(gl, -0.98f, -0.98f, 0.98f, 0.98f, -0.9f, 0.9f, 0.9f, 0.9f);
            gl.Disable(static_cast<Cap>(GL_SCISSOR_TEST));
        },
        [] { glScissor(20, 10, 60, 50); }, &stats);
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesBoxed, 0));
}

// A polygon offset the stream switches on within a frame: the rules that
// rest on plain fragments read it before the next batch. Here a tilted far
// quad behind a near one comes in front of it under the offset (the
// occluded rule would leave it out without one).
TEST_F(SeamStateTest, PolygonOffsetSwitchedOnWithinAFrameKeepsTheRulesThatNeedNone) {
    const Stream stream = [](GlSink& gl) {
        gl.Disable(Cap::CullFace);
        gl.Disable(Cap::Texture2D);
        Quad(gl, 0.7f, 0.7f, 0.9f, 0.9f, 0.0f, 0.5f, 0.5f, 0.5f);  // the frame's facts are read here
        gl.Enable(static_cast<Cap>(GL_POLYGON_OFFSET_FILL));
        Quad(gl, -0.8f, -0.8f, 0.6f, 0.6f, 0.1f, 0.2f, 0.8f, 0.3f);
        gl.Color3f(0.8f, 0.2f, 0.2f);
        gl.Begin(Prim::Quads);
        gl.Vertex3f(-0.6f, -0.6f, 0.2f);
        gl.Vertex3f(0.4f, -0.6f, 0.9f);
        gl.Vertex3f(0.4f, 0.4f, 0.9f);
        gl.Vertex3f(-0.6f, 0.4f, 0.2f);
        gl.End();
        gl.Disable(static_cast<Cap>(GL_POLYGON_OFFSET_FILL));
    };
    const Picture direct = ExpectDirectGlsPicture("offset on within the frame", stream, [] { glPolygonOffset(-60, 0); });
    // The far quad shows in front of the near one somewhere.
    int red = 0;
    for (size_t i = 0; i < direct.depth.size(); ++i) red += direct.rgba[4 * i] > 150 && direct.rgba[4 * i + 1] < 100;
    EXPECT_GT(red, 100);
}

// A point size the driver refuses (0, negative) leaves the size it had, in
// DirectGl and in the sink, which then knows no size: the occluded rule must
// not take the refused value for the size of the points it keeps apart. Here
// a wide point of translucent texels, drawn before a nearer quad over a small
// triangle, shows that triangle through it.
TEST_F(SeamStateTest, PointSizesTheDriverRefusesLeaveTheSizeItHad) {
    const auto stream = [](float size, bool triangle) {
        return [size, triangle](GlSink& gl) {
            gl.Disable(Cap::CullFace);
            gl.Disable(Cap::Texture2D);
            gl.TexEnvMode(GL_MODULATE);
            gl.Enable(Cap::Blend);
            gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
            gl.PointSize(20);
            gl.Color3f(0.9f, 0.9f, 0.2f);
            gl.Begin(Prim::Points);
            gl.Vertex3f(-0.8f, 0.8f, 0.0f);
            gl.End();
            gl.PointSize(size);
            if (triangle) {  // 6 to 9 pixels right of the point's centre, far
                gl.Color3f(0.9f, 0.1f, 0.1f);
                gl.Begin(Prim::Triangles);
                gl.Vertex3f(66.0f / 64 - 1, 44.0f / 48 - 1, 0.8f);
                gl.Vertex3f(69.0f / 64 - 1, 48.0f / 48 - 1, 0.8f);
                gl.Vertex3f(66.0f / 64 - 1, 52.0f / 48 - 1, 0.8f);
                gl.End();
            }
            gl.Enable(Cap::Texture2D);
            gl.Color3f(0.1f, 0.2f, 0.9f);
            gl.TexCoord2f(0.3f, 0.1f);  // a texel of alpha one half
            gl.Begin(Prim::Points);
            gl.Vertex3f(60.0f / 64 - 1, 48.0f / 48 - 1, -0.5f);
            gl.End();
            gl.Disable(Cap::Texture2D);
            Quad(gl, -0.9f, -0.9f, 0.9f, 0.9f, 0.3f, 0.2f, 0.7f, 0.2f);
        };
    };
    for (const float size : {0.0f, -3.0f}) {
        const std::string what = "PointSize(" + std::to_string(size) + ")";
        const Picture direct = ExpectDirectGlsPicture(what, stream(size, true));
        EXPECT_EQ(direct.error, static_cast<GLenum>(GL_INVALID_VALUE)) << what;
        // The triangle shows through the point.
        DirectGl again;
        EXPECT_FALSE(Paint(again, stream(size, false), {}).rgba == direct.rgba) << what;
    }
}

}  // namespace
}  // namespace ts
