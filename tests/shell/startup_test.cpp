// The start-up sequence through the GL seam: the order of its steps, the
// OpenGL state it leaves for the first paint, its failure paths, and the
// marker that keeps the one-time part from running twice.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "render/recording_gl.h"
#include "shell/startup.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

// Stands in for the splash window; remembers how many GL calls had been made
// when it was destroyed.
class SplashHost final : public StartupHost {
public:
    explicit SplashHost(const RecordingGl& gl) : gl_(gl) {}
    void DestroySplash() override {
        ++destroyed;
        callsBefore = gl_.calls.size();
    }
    int destroyed = 0;
    size_t callsBefore = 0;

private:
    const RecordingGl& gl_;
};

// A working folder with a one-object list, its definition file (one polygon
// with a 64-pixel texture) and a one-triangle mesh, and a loader holding the
// four fixed textures and the object's bitmap.
class Startup : public ::testing::Test {
protected:
    Startup() : dir(true), host(gl) {
        dir.Write("spisokobjektov.txt", "dom.txt\n*end*\n");
        std::string def = "begin3dobjectstatic\npolygon:\n-\ntextura:\ntex/kirpich\n";
        for (int i = 0; i < 7; ++i) def += "-\n";
        def += "vershini\n";
        const char* coords[12] = {"0", "0", "0", "1", "0", "0", "1", "1", "0", "0", "1", "0"};
        for (int v = 0; v < 4; ++v) {
            def += "-\n-\n";
            def += std::string(coords[3 * v]) + "\n-\n" + coords[3 * v + 1] + "\n-\n" +
                   coords[3 * v + 2] + "\n";
        }
        def += "end3dobjectstatic\n";
        dir.Write("dom.txt", def);
        dir.Write("Тор01.MSH", "mesh\n1 1\nvertices\n0.5 1 2\ntriangles\n0 0 0\n");

        bitmaps.files["texturi/texturapole1t64.bmp"] = test::SolidBitmap(64, 64, 0x208020);
        bitmaps.files["texturi/ramka1.bmp"] = test::SolidBitmap(512, 512, 0xFFFF00);
        bitmaps.files["texturi/VODA1.bmp"] = test::SolidBitmap(64, 64, 0x2040C0);
        bitmaps.files["texturi/plame1t32.bmp"] = test::SolidBitmap(32, 32, 0xFF8000);
        bitmaps.files["tex/kirpich.bmp"] = test::SolidBitmap(64, 64, 0x804020);
    }

    void Start() {
        ApplyCameraStartValues(*w);
        FormCreateScene(*w, gl, bitmaps, host);
    }

    size_t IndexOf(GlOp op, size_t from = 0) const {
        for (size_t i = from; i < gl.calls.size(); ++i)
            if (gl.calls[i].op == op) return i;
        return gl.calls.size();
    }

    test::TempDir dir;
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;
    SplashHost host;
    test::MemoryBitmapLoader bitmaps;
};

bool IsEnable(const GlCall& c, Cap cap) {
    return c.op == GlOp::Enable && c.u[0] == static_cast<uint32_t>(cap);
}

TEST_F(Startup, RunsItsStepsInOrder) {
    w->OrbitMode = 1;
    w->Yaw = 45;
    w->CellObject[1][1] = 7;
    Start();
    const auto& c = gl.calls;

    // Depth test, lighting and light 0 before anything else.
    ASSERT_GE(c.size(), 3u);
    EXPECT_TRUE(IsEnable(c[0], Cap::DepthTest));
    EXPECT_TRUE(IsEnable(c[1], Cap::Lighting));
    EXPECT_TRUE(IsEnable(c[2], Cap::Light0));

    // The four fixed textures, then the clear colour.
    const size_t clear = IndexOf(GlOp::ClearColor);
    ASSERT_LT(clear, c.size());
    ASSERT_GE(gl.images.size(), 4u);
    EXPECT_EQ(gl.images[0].n, 64);
    EXPECT_EQ(gl.images[1].n, 512);
    EXPECT_EQ(gl.images[2].n, 64);
    EXPECT_EQ(gl.images[3].n, 32);
    size_t uploadsBeforeClear = 0;
    for (size_t i = 0; i < clear; ++i) uploadsBeforeClear += c[i].op == GlOp::TexImage2D;
    EXPECT_EQ(uploadsBeforeClear, 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(c[clear].f[0]), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[clear].f[1]), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[clear].f[2]), 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[clear].f[3]), 1.0f);

    // The one-time part: fog, smoothing, blending, point size, in this order,
    // right after the clear colour.
    ASSERT_GE(c.size(), clear + 12);
    size_t i = clear + 1;
    EXPECT_TRUE(IsEnable(c[i++], Cap::Fog));
    EXPECT_EQ(c[i].op, GlOp::Fogi);
    EXPECT_EQ(c[i].u[0], glv::FogMode);
    EXPECT_EQ(c[i++].u[1], glv::Exp);
    EXPECT_EQ(c[i].op, GlOp::Fogfv);
    EXPECT_EQ(c[i].u[0], glv::FogColor);
    EXPECT_FLOAT_EQ(static_cast<float>(c[i].f[0]), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[i].f[1]), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[i].f[2]), 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(c[i++].f[3]), 1.0f);
    EXPECT_EQ(c[i].op, GlOp::Fogf);
    EXPECT_EQ(c[i].u[0], glv::FogDensity);
    EXPECT_FLOAT_EQ(static_cast<float>(c[i++].f[0]), 0.02f);
    EXPECT_EQ(c[i].op, GlOp::Hint);
    EXPECT_EQ(c[i].u[0], glv::FogHint);
    EXPECT_EQ(c[i++].u[1], glv::DontCare);
    EXPECT_TRUE(IsEnable(c[i++], Cap::PointSmooth));
    EXPECT_TRUE(IsEnable(c[i++], Cap::LineSmooth));
    EXPECT_TRUE(IsEnable(c[i++], Cap::PolygonSmooth));
    EXPECT_TRUE(IsEnable(c[i++], Cap::Blend));
    EXPECT_EQ(c[i].op, GlOp::BlendFunc);
    EXPECT_EQ(c[i].u[0], glv::SrcAlpha);
    EXPECT_EQ(c[i++].u[1], glv::OneMinusSrcAlpha);
    EXPECT_EQ(c[i].op, GlOp::PointSize);
    EXPECT_EQ(c[i++].f[0], 3.0);

    // Then the object library uploads its texture, and only then the splash
    // window goes; nothing after it reaches OpenGL.
    ASSERT_EQ(gl.images.size(), 5u);
    EXPECT_EQ(gl.images[4].n, 64);
    EXPECT_LT(IndexOf(GlOp::TexImage2D, i), c.size());  // uploaded after the point size
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(host.callsBefore, c.size());

    // World start values.
    EXPECT_EQ(w->CamX, 300);
    EXPECT_EQ(w->CamY, -10);
    EXPECT_EQ(w->CamZ, 300);
    EXPECT_EQ(w->NormalX, -1.0f);
    EXPECT_EQ(w->NormalY, 0.0f);
    EXPECT_EQ(w->NormalZ, 0.0f);
    EXPECT_EQ(w->HeightMap[10][10], 4);
    EXPECT_EQ(w->CellObject[1][1], 0);
    EXPECT_EQ(w->CellObject[15][15], 3);
    EXPECT_EQ(w->CamStep, 2);
    EXPECT_EQ(w->Yaw, 0);
    EXPECT_EQ(w->FrameX, 20);
    EXPECT_EQ(w->FrameZ, 0);
    EXPECT_EQ(w->FrameSize, 3);
    EXPECT_EQ(w->InitMarker, 250);
    EXPECT_EQ(w->OrbitMode, 0);

    // The library is loaded, its texture names emptied, its GL names kept.
    EXPECT_EQ(w->ObjectTable[1].Name, "dom.txt");
    EXPECT_EQ(w->ObjectTable[2].Name, "dom.txt");
    EXPECT_NE(w->TextureCache[1].Id, 0u);
    for (const auto& t : w->TextureCache) EXPECT_TRUE(t.Name.empty());

    // Mesh and flame grid.
    EXPECT_EQ(w->MeshVertexCount, 1);
    EXPECT_EQ(w->MeshTriangleCount, 1);
    EXPECT_EQ(w->MeshVertices[0].x, 0.5L);
    EXPECT_EQ(w->FlameRadius[1], 1.5L);
}

// Replays recorded calls into the handful of state values the first paint
// depends on.
struct GlState {
    std::set<uint32_t> enabled;
    uint32_t blendSrc = 1, blendDst = 0;  // GL_ONE, GL_ZERO
    uint32_t texEnv = 0x2100;             // GL_MODULATE
    std::map<uint32_t, double> fog;
    double fogColor[4] = {0, 0, 0, 0};
    double pointSize = 1;
    uint32_t mode = static_cast<uint32_t>(MatrixMode::ModelView);
    std::map<uint32_t, std::vector<GlCall>> matrix;  // ops since the last identity

    void Apply(const GlCall& c) {
        switch (c.op) {
            case GlOp::Enable: enabled.insert(c.u[0]); break;
            case GlOp::Disable: enabled.erase(c.u[0]); break;
            case GlOp::BlendFunc: blendSrc = c.u[0]; blendDst = c.u[1]; break;
            case GlOp::TexEnvMode: texEnv = c.u[0]; break;
            case GlOp::Fogi: fog[c.u[0]] = c.u[1]; break;
            case GlOp::Fogf: fog[c.u[0]] = c.f[0]; break;
            case GlOp::Fogfv:
                for (int k = 0; k < 4; ++k) fogColor[k] = c.f[k];
                break;
            case GlOp::PointSize: pointSize = c.f[0]; break;
            case GlOp::MatrixMode: mode = c.u[0]; break;
            case GlOp::LoadIdentity: matrix[mode].clear(); break;
            case GlOp::Frustum:
            case GlOp::Rotatef:
            case GlOp::PushMatrix:
            case GlOp::PopMatrix: matrix[mode].push_back(c); break;
            default: break;
        }
    }
};

TEST_F(Startup, LeavesTheStateTheFirstPaintExpects) {
    Start();
    FormResizeScene(gl, 640, 480);
    GlState s;
    for (const auto& c : gl.calls) s.Apply(c);

    const std::set<uint32_t> expected = {
        static_cast<uint32_t>(Cap::DepthTest),     static_cast<uint32_t>(Cap::Lighting),
        static_cast<uint32_t>(Cap::Light0),        static_cast<uint32_t>(Cap::Fog),
        static_cast<uint32_t>(Cap::PointSmooth),   static_cast<uint32_t>(Cap::LineSmooth),
        static_cast<uint32_t>(Cap::PolygonSmooth), static_cast<uint32_t>(Cap::Blend),
        static_cast<uint32_t>(Cap::CullFace),      static_cast<uint32_t>(Cap::Texture2D),
        static_cast<uint32_t>(Cap::ColorMaterial)};
    EXPECT_EQ(s.enabled, expected);
    EXPECT_EQ(s.blendSrc, glv::SrcAlpha);
    EXPECT_EQ(s.blendDst, glv::OneMinusSrcAlpha);
    EXPECT_EQ(s.texEnv, glv::Decal);
    EXPECT_EQ(s.fog[glv::FogMode], glv::Exp);
    EXPECT_FLOAT_EQ(static_cast<float>(s.fog[glv::FogDensity]), 0.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(s.fogColor[2]), 0.75f);
    EXPECT_EQ(s.pointSize, 3.0);
    EXPECT_EQ(s.mode, static_cast<uint32_t>(MatrixMode::ModelView));
    EXPECT_TRUE(s.matrix[static_cast<uint32_t>(MatrixMode::ModelView)].empty());
    const auto& proj = s.matrix[static_cast<uint32_t>(MatrixMode::Projection)];
    ASSERT_EQ(proj.size(), 1u);
    EXPECT_EQ(proj[0].op, GlOp::Frustum);
}

TEST(FormResizeScene, SetsTheFixedFrustumWhateverTheShape) {
    for (const auto& [width, height] : {std::pair{640, 480}, {3000, 100}, {100, 3000}}) {
        RecordingGl gl;
        FormResizeScene(gl, width, height);
        const auto& c = gl.calls;
        ASSERT_EQ(c.size(), 12u) << gl.Dump();
        EXPECT_EQ(c[0].op, GlOp::Viewport);
        EXPECT_EQ(c[0].f[0], 0);
        EXPECT_EQ(c[0].f[1], 0);
        EXPECT_EQ(c[0].u[0], static_cast<uint32_t>(width));
        EXPECT_EQ(c[0].u[1], static_cast<uint32_t>(height));
        EXPECT_EQ(c[1].op, GlOp::MatrixMode);
        EXPECT_EQ(c[1].u[0], static_cast<uint32_t>(MatrixMode::Projection));
        EXPECT_EQ(c[2].op, GlOp::LoadIdentity);
        EXPECT_EQ(c[3].op, GlOp::Frustum);
        const double frustum[6] = {-0.5, 0.5, -0.3, 0.3, 1, 200};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(c[3].f[k], frustum[k]) << k;
        EXPECT_EQ(c[4].op, GlOp::Clear);
        EXPECT_EQ(c[4].u[0], kColorBufferBit);
        EXPECT_EQ(c[5].op, GlOp::MatrixMode);
        EXPECT_EQ(c[5].u[0], static_cast<uint32_t>(MatrixMode::ModelView));
        EXPECT_EQ(c[6].op, GlOp::LoadIdentity);
        const Cap enables[] = {Cap::CullFace, Cap::DepthTest, Cap::Texture2D, Cap::Lighting,
                               Cap::ColorMaterial};
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(IsEnable(c[7 + static_cast<size_t>(k)], enables[k]));
    }
}

TEST_F(Startup, MissingFrameTextureStopsBeforeTheSplashGoes) {
    bitmaps.files.erase("texturi/ramka1.bmp");
    w->OrbitMode = 1;
    ApplyCameraStartValues(*w);
    try {
        FormCreateScene(*w, gl, bitmaps, host);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "texturi/ramka1.bmp");
        EXPECT_NE(std::string(e.what()).find("texturi/ramka1.bmp"), std::string::npos);
    }
    EXPECT_EQ(host.destroyed, 0);
    // None of the later steps ran.
    EXPECT_EQ(bitmaps.loads.count("texturi/VODA1.bmp"), 0u);
    EXPECT_EQ(gl.Count(GlOp::ClearColor), 0u);
    EXPECT_EQ(gl.Count(GlOp::Fogi), 0u);
    EXPECT_EQ(w->NormalX, 0.0f);
    EXPECT_EQ(w->HeightMap[10][10], 0);
    EXPECT_EQ(w->CamStep, 0);
    EXPECT_EQ(w->FrameX, 0);
    EXPECT_EQ(w->InitMarker, 0);
    EXPECT_TRUE(w->ObjectTable[1].Name.empty());
    EXPECT_EQ(w->MeshVertexCount, 0);
    EXPECT_EQ(w->OrbitMode, 1);
    // The camera start came first and stays.
    EXPECT_EQ(w->CamX, 300);
}

TEST_F(Startup, MissingMeshAfterTheSplashLeavesTheFlameUnbuilt) {
    std::filesystem::remove(dir.path() / "Тор01.MSH");
    w->OrbitMode = 1;
    ApplyCameraStartValues(*w);
    try {
        FormCreateScene(*w, gl, bitmaps, host);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "Тор01.MSH");
    }
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(w->InitMarker, 250);
    EXPECT_EQ(w->ObjectTable[1].Name, "dom.txt");
    EXPECT_EQ(w->MeshVertexCount, 0);
    for (const auto r : w->FlameRadius) EXPECT_EQ(r, 0.0L);
    EXPECT_EQ(w->OrbitMode, 1);
}

TEST_F(Startup, InitMarkerSkipsTheOneTimePart) {
    // No list file: reading it would fail, so the one-time part must not run.
    std::filesystem::remove(dir.path() / "spisokobjektov.txt");
    w->InitMarker = 250;
    w->Yaw = 45;
    w->FrameX = 7;
    w->OrbitMode = 1;
    addcreat(*w, gl, bitmaps, host);
    EXPECT_TRUE(gl.calls.empty()) << gl.Dump();
    EXPECT_EQ(host.destroyed, 0);
    EXPECT_EQ(w->Yaw, 45);
    EXPECT_EQ(w->FrameX, 7);
    // The part that always runs.
    EXPECT_EQ(w->MeshVertexCount, 1);
    EXPECT_EQ(w->FlameRadius[1], 1.5L);
    EXPECT_EQ(w->OrbitMode, 0);
}

}  // namespace
}  // namespace ts
