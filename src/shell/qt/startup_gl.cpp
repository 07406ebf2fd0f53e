#include "shell/qt/startup_gl.h"

#include <array>

namespace ts {

void StartupGl::Replay(GlSink& gl) const {
    for (const auto& call : kept_) call(gl);
}

// Drawing and matrix work belongs to the window's own context; start-up makes
// none of it, but whatever comes is kept in order like the state calls.
void StartupGl::Begin(Prim prim) { Keep([=](GlSink& g) { g.Begin(prim); }); }
void StartupGl::End() { Keep([](GlSink& g) { g.End(); }); }
void StartupGl::Normal3f(float x, float y, float z) {
    Keep([=](GlSink& g) { g.Normal3f(x, y, z); });
}
void StartupGl::TexCoord2f(float s, float t) { Keep([=](GlSink& g) { g.TexCoord2f(s, t); }); }
void StartupGl::Vertex3f(float x, float y, float z) {
    Keep([=](GlSink& g) { g.Vertex3f(x, y, z); });
}
void StartupGl::Color3f(float r, float g, float b) {
    Keep([=](GlSink& s) { s.Color3f(r, g, b); });
}
void StartupGl::PointSize(float size) { Keep([=](GlSink& g) { g.PointSize(size); }); }
void StartupGl::Enable(Cap cap) { Keep([=](GlSink& g) { g.Enable(cap); }); }
void StartupGl::Disable(Cap cap) { Keep([=](GlSink& g) { g.Disable(cap); }); }
void StartupGl::BlendFunc(uint32_t src, uint32_t dst) {
    Keep([=](GlSink& g) { g.BlendFunc(src, dst); });
}
void StartupGl::TexEnvMode(uint32_t mode) { Keep([=](GlSink& g) { g.TexEnvMode(mode); }); }
void StartupGl::Fogi(uint32_t pname, int32_t value) {
    Keep([=](GlSink& g) { g.Fogi(pname, value); });
}
void StartupGl::Fogf(uint32_t pname, float value) {
    Keep([=](GlSink& g) { g.Fogf(pname, value); });
}
void StartupGl::Fogfv(uint32_t pname, const float* values) {
    const std::array<float, 4> v{values[0], values[1], values[2], values[3]};
    Keep([=](GlSink& g) { g.Fogfv(pname, v.data()); });
}
void StartupGl::Hint(uint32_t target, uint32_t mode) {
    Keep([=](GlSink& g) { g.Hint(target, mode); });
}
void StartupGl::ClearColor(float r, float g, float b, float a) {
    Keep([=](GlSink& s) { s.ClearColor(r, g, b, a); });
}
void StartupGl::Clear(uint32_t mask) { Keep([=](GlSink& g) { g.Clear(mask); }); }

// Texture objects live in the share group: made and filled at once.
uint32_t StartupGl::GenTexture() { return textures_.GenTexture(); }
void StartupGl::BindTexture(uint32_t name) {
    textures_.BindTexture(name);
    // The binding itself is context state.
    Keep([=](GlSink& g) { g.BindTexture(name); });
}
void StartupGl::TexParameteri(uint32_t pname, int32_t value) {
    textures_.TexParameteri(pname, value);
}
void StartupGl::TexImage2D(int32_t n, const uint8_t* rgba) { textures_.TexImage2D(n, rgba); }

void StartupGl::MatrixMode(ts::MatrixMode mode) { Keep([=](GlSink& g) { g.MatrixMode(mode); }); }
void StartupGl::LoadIdentity() { Keep([](GlSink& g) { g.LoadIdentity(); }); }
void StartupGl::PushMatrix() { Keep([](GlSink& g) { g.PushMatrix(); }); }
void StartupGl::PopMatrix() { Keep([](GlSink& g) { g.PopMatrix(); }); }
void StartupGl::Rotatef(float angle, float x, float y, float z) {
    Keep([=](GlSink& g) { g.Rotatef(angle, x, y, z); });
}
void StartupGl::Frustum(double left, double right, double bottom, double top, double zNear,
                        double zFar) {
    Keep([=](GlSink& g) { g.Frustum(left, right, bottom, top, zNear, zFar); });
}
void StartupGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Keep([=](GlSink& g) { g.Viewport(x, y, width, height); });
}

}  // namespace ts
