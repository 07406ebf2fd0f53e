#pragma once
// The GlSink of the real program: every call goes to the current OpenGL
// context of the calling thread. This folder is the only code that includes
// the OpenGL headers.

#include "render/gl_sink.h"

namespace ts {

class DirectGl final : public GlSink {
public:
    void Begin(Prim prim) override;
    void End() override;
    void Normal3f(float x, float y, float z) override;
    void TexCoord2f(float s, float t) override;
    void Vertex3f(float x, float y, float z) override;
    void Color3f(float r, float g, float b) override;
    void PointSize(float size) override;
    void Enable(Cap cap) override;
    void Disable(Cap cap) override;
    void BlendFunc(uint32_t src, uint32_t dst) override;
    void TexEnvMode(uint32_t mode) override;
    void Fogi(uint32_t pname, int32_t value) override;
    void Fogf(uint32_t pname, float value) override;
    void Fogfv(uint32_t pname, const float* values) override;
    void Hint(uint32_t target, uint32_t mode) override;
    void ClearColor(float r, float g, float b, float a) override;
    void Clear(uint32_t mask) override;
    uint32_t GenTexture() override;
    void BindTexture(uint32_t name) override;
    void TexParameteri(uint32_t pname, int32_t value) override;
    void TexImage2D(int32_t n, const uint8_t* rgba) override;
    void MatrixMode(ts::MatrixMode mode) override;
    void LoadIdentity() override;
    void PushMatrix() override;
    void PopMatrix() override;
    void Rotatef(float angle, float x, float y, float z) override;
    void Frustum(double left, double right, double bottom, double top, double zNear,
                 double zFar) override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Flush() override;
};

}  // namespace ts
