#pragma once
// The sink the start-up sequence runs through while the main window's own
// context does not exist yet (Qt makes it when the window is first shown).
// Texture work goes at once to `textures`, a sink on a context of the same
// share group, so the texture names are valid in the main window's context.
// Every call that sets context state (enables, fog, blending, hints, the clear
// colour, the point size, the texture environment, the bound texture) is kept
// and replayed into the main window's context before its first resize.

#include "render/frame_recording.h"
#include "render/gl_sink.h"

namespace ts {

class StartupGl final : public GlSink {
public:
    explicit StartupGl(GlSink& textures) : textures_(textures) {}

    // Sends the kept state calls, in their order, to `gl`.
    void Replay(GlSink& gl) const { kept_.Replay(gl); }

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

private:
    GlSink& textures_;
    FrameRecording kept_;
};

}  // namespace ts
