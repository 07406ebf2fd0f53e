#include "shell/qt/startup_gl.h"

namespace ts {

// Drawing and matrix work belongs to the window's own context; start-up makes
// none of it, but whatever comes is kept in order like the state calls.
void StartupGl::Begin(Prim prim) { kept_.Begin(prim); }
void StartupGl::End() { kept_.End(); }
void StartupGl::Normal3f(float x, float y, float z) { kept_.Normal3f(x, y, z); }
void StartupGl::TexCoord2f(float s, float t) { kept_.TexCoord2f(s, t); }
void StartupGl::Vertex3f(float x, float y, float z) { kept_.Vertex3f(x, y, z); }
void StartupGl::Color3f(float r, float g, float b) { kept_.Color3f(r, g, b); }
void StartupGl::PointSize(float size) { kept_.PointSize(size); }
void StartupGl::Enable(Cap cap) { kept_.Enable(cap); }
void StartupGl::Disable(Cap cap) { kept_.Disable(cap); }
void StartupGl::BlendFunc(uint32_t src, uint32_t dst) { kept_.BlendFunc(src, dst); }
void StartupGl::TexEnvMode(uint32_t mode) { kept_.TexEnvMode(mode); }
void StartupGl::Fogi(uint32_t pname, int32_t value) { kept_.Fogi(pname, value); }
void StartupGl::Fogf(uint32_t pname, float value) { kept_.Fogf(pname, value); }
void StartupGl::Fogfv(uint32_t pname, const float* values) { kept_.Fogfv(pname, values); }
void StartupGl::Hint(uint32_t target, uint32_t mode) { kept_.Hint(target, mode); }
void StartupGl::ClearColor(float r, float g, float b, float a) { kept_.ClearColor(r, g, b, a); }
void StartupGl::Clear(uint32_t mask) { kept_.Clear(mask); }

// Texture objects live in the share group: made and filled at once.
uint32_t StartupGl::GenTexture() { return textures_.GenTexture(); }
void StartupGl::BindTexture(uint32_t name) {
    textures_.BindTexture(name);
    kept_.BindTexture(name);  // the binding itself is context state
}
void StartupGl::TexParameteri(uint32_t pname, int32_t value) { textures_.TexParameteri(pname, value); }
void StartupGl::TexImage2D(int32_t n, const uint8_t* rgba) { textures_.TexImage2D(n, rgba); }

void StartupGl::MatrixMode(ts::MatrixMode mode) { kept_.MatrixMode(mode); }
void StartupGl::LoadIdentity() { kept_.LoadIdentity(); }
void StartupGl::PushMatrix() { kept_.PushMatrix(); }
void StartupGl::PopMatrix() { kept_.PopMatrix(); }
void StartupGl::Rotatef(float angle, float x, float y, float z) { kept_.Rotatef(angle, x, y, z); }
void StartupGl::Frustum(double left, double right, double bottom, double top, double zNear, double zFar) {
    kept_.Frustum(left, right, bottom, top, zNear, zFar);
}
void StartupGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    kept_.Viewport(x, y, width, height);
}

}  // namespace ts
