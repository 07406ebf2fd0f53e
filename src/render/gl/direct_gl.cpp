#include "render/gl/direct_gl.h"

#include <GL/gl.h>

namespace ts {

void DirectGl::Begin(Prim prim) { glBegin(static_cast<GLenum>(prim)); }
void DirectGl::End() { glEnd(); }
void DirectGl::Normal3f(float x, float y, float z) { glNormal3f(x, y, z); }
void DirectGl::TexCoord2f(float s, float t) { glTexCoord2f(s, t); }
void DirectGl::Vertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
void DirectGl::Color3f(float r, float g, float b) { glColor3f(r, g, b); }
void DirectGl::PointSize(float size) { glPointSize(size); }

void DirectGl::Enable(Cap cap) { glEnable(static_cast<GLenum>(cap)); }
void DirectGl::Disable(Cap cap) { glDisable(static_cast<GLenum>(cap)); }
void DirectGl::BlendFunc(uint32_t src, uint32_t dst) { glBlendFunc(src, dst); }
void DirectGl::TexEnvMode(uint32_t mode) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
}
void DirectGl::Fogi(uint32_t pname, int32_t value) { glFogi(pname, value); }
void DirectGl::Fogf(uint32_t pname, float value) { glFogf(pname, value); }
void DirectGl::Fogfv(uint32_t pname, const float* values) { glFogfv(pname, values); }
void DirectGl::Hint(uint32_t target, uint32_t mode) { glHint(target, mode); }
void DirectGl::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void DirectGl::Clear(uint32_t mask) { glClear(mask); }

uint32_t DirectGl::GenTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
void DirectGl::BindTexture(uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }
void DirectGl::TexParameteri(uint32_t pname, int32_t value) {
    glTexParameteri(GL_TEXTURE_2D, pname, value);
}
void DirectGl::TexImage2D(int32_t n, const uint8_t* rgba) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void DirectGl::MatrixMode(ts::MatrixMode mode) { glMatrixMode(static_cast<GLenum>(mode)); }
void DirectGl::LoadIdentity() { glLoadIdentity(); }
void DirectGl::PushMatrix() { glPushMatrix(); }
void DirectGl::PopMatrix() { glPopMatrix(); }
void DirectGl::Rotatef(float angle, float x, float y, float z) { glRotatef(angle, x, y, z); }
void DirectGl::Frustum(double left, double right, double bottom, double top, double zNear,
                       double zFar) {
    glFrustum(left, right, bottom, top, zNear, zFar);
}
void DirectGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    glViewport(x, y, width, height);
}

// Every call has already reached the driver; nothing is held back.
void DirectGl::Flush() {}

}  // namespace ts
