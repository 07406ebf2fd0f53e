#include "shell/startup.h"

#include "content/mesh_file.h"
#include "content/object_library.h"
#include "render/flame.h"
#include "render/textures.h"

namespace ts {

namespace {
// The clear colour, which the fog takes as its colour too.
constexpr float kSkyRgba[4] = {0.5f, 0.5f, 0.75f, 1.0f};
constexpr float kFogDensity = 0.02f;
constexpr uint8_t kInitDone = 250;
}  // namespace

void FormCreateScene(World& w, GlSink& gl, BitmapLoader& bitmaps, StartupHost& host) {
    gl.Enable(Cap::DepthTest);
    gl.Enable(Cap::Lighting);
    gl.Enable(Cap::Light0);
    BmpTexture(w, gl, bitmaps);
    gl.ClearColor(kSkyRgba[0], kSkyRgba[1], kSkyRgba[2], kSkyRgba[3]);
    // Normal (-1, 0, 0), HeightMap[10][10], the cleared object grid with the
    // house on (15, 15), CamStep.
    ApplySceneStartValues(w);
    addcreat(w, gl, bitmaps, host);
}

void addcreat(World& w, GlSink& gl, BitmapLoader& bitmaps, StartupHost& host) {
    if (w.InitMarker != kInitDone) {
        vkltuman(gl);
        gl.Enable(Cap::PointSmooth);
        gl.Enable(Cap::LineSmooth);
        gl.Enable(Cap::PolygonSmooth);
        gl.Enable(Cap::Blend);
        gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
        gl.PointSize(3);
        ApplyOneTimeStartValues(w);  // Yaw, FrameX, FrameSize
        ContentContext content{w, gl, bitmaps};
        LoadObjectList(content);
        host.DestroySplash();
        w.InitMarker = kInitDone;
        ClearTextureNames(w);
    }
    LoadMesh(w);
    raschetanimaciiplameni(w);
    w.OrbitMode = 0;
}

void vkltuman(GlSink& gl) {
    gl.Enable(Cap::Fog);
    gl.Fogi(glv::FogMode, static_cast<int32_t>(glv::Exp));
    gl.Fogfv(glv::FogColor, kSkyRgba);
    gl.Fogf(glv::FogDensity, kFogDensity);
    gl.Hint(glv::FogHint, glv::DontCare);
}

void FormResizeScene(GlSink& gl, int32_t clientWidth, int32_t clientHeight) {
    gl.Viewport(0, 0, clientWidth, clientHeight);
    gl.MatrixMode(MatrixMode::Projection);
    gl.LoadIdentity();
    gl.Frustum(-0.5, 0.5, -0.3, 0.3, 1, 200);
    gl.Clear(kColorBufferBit);
    gl.MatrixMode(MatrixMode::ModelView);
    gl.LoadIdentity();
    gl.Enable(Cap::CullFace);
    gl.Enable(Cap::DepthTest);
    gl.Enable(Cap::Texture2D);
    gl.Enable(Cap::Lighting);
    gl.Enable(Cap::ColorMaterial);
}

}  // namespace ts
