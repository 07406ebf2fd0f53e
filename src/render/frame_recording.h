#pragma once
// Seam calls kept to be sent later, in order, to another sink: a frame's
// calls, which the view's thread that holds the context replays into its
// sink while the thread that recorded them goes on with the next frame, and
// the start-up sequence's state calls, replayed into the window's context
// once it exists. Arguments are copied as they come (Fogfv's four values,
// TexImage2D's bytes), so nothing a call points at needs to outlive it.
//
// GenTexture cannot wait for its answer and throws: the program makes its
// textures at start-up, on a context of its own, never within a frame.

#include <cstdint>
#include <functional>
#include <vector>

#include "render/gl_sink.h"

namespace ts {

class FrameRecording final : public GlSink {
public:
    FrameRecording();

    // Sends the calls kept, in their order, to `gl`; with `meanwhile`, calls
    // it after every kMeanwhileEvery calls sent (it must not talk to `gl`).
    void Replay(GlSink& gl, const std::function<void()>& meanwhile = {}) const;
    static constexpr int kMeanwhileEvery = 2048;
    void Clear();
    bool Empty() const { return words_.empty(); }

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

private:
    // Each call is its code followed by its arguments, one 32-bit word each
    // (two for a double), bit for bit.
    enum class Code : uint32_t;
    void Put(Code code) { words_.push_back(static_cast<uint32_t>(code)); }
    void PutWord(uint32_t w) { words_.push_back(w); }
    void PutFloat(float f);
    void PutDouble(double d);

    std::vector<uint32_t> words_;
    std::vector<uint8_t> bytes_;  // TexImage2D's images, in call order
};

}  // namespace ts
