/*
 * Offers two sinks that need no graphics context and can stand wherever drawing code takes a
 * GlSink. The recorder keeps its calls and uploaded images in public lists, to be inspected
 * directly or through Count and Dump. Both sinks number textures from 1 with a counter of their
 * own, so code that stores texture names works the same with either.
 */
#pragma once
// GlSink that records every call, for tests; and one that drops every call,
// for benchmarks of the CPU side of a frame.

#include <cstdint>
#include <string>
#include <vector>

#include "render/gl_sink.h"

namespace ts {

// Tells how the slots of a GlCall are to be read. A new value also needs a case in GlOpName, or it
// prints as "?".
enum class GlOp : uint8_t {
    Begin, End, Normal, TexCoord, Vertex, Color, PointSize,
    Enable, Disable, BlendFunc, TexEnvMode, Fogi, Fogf, Fogfv, Hint, ClearColor, Clear,
    GenTexture, BindTexture, TexParameteri, TexImage2D,
    MatrixMode, LoadIdentity, PushMatrix, PopMatrix, Rotatef, Frustum, Viewport, Flush,
};

// Returns a string literal, which the caller must not free.
const char* GlOpName(GlOp op);

// One recorded call. `u` holds the integer arguments (enums, names, sizes),
// `f` the real ones, in the order of the call's parameters.
struct GlCall {
    GlOp op;
    uint32_t u[2] = {0, 0};
    // Six slots because Frustum passes six reals; floats widen to double without loss.
    double f[6] = {0, 0, 0, 0, 0, 0};
};

class RecordingGl final : public GlSink {
public:
    // Grows by one record per sink call until Clear() empties it, so a long run without a reset
    // keeps using memory.
    std::vector<GlCall> calls;
    // Images handed to TexImage2D, by call order: size n and a copy of the bytes.
    struct Image {
        // Edge length in texels; rgba holds n * n * 4 bytes.
        int32_t n;
        std::vector<uint8_t> rgba;
    };
    // The TexImage2D record with u[1] == k belongs to images[k].
    std::vector<Image> images;
    uint32_t nextTexture = 1;

    // Empties both lists together, which keeps the image indices in the records valid: the next
    // upload is 0 again. nextTexture is left alone, so names given out earlier are not repeated.
    void Clear() { calls.clear(); images.clear(); }
    size_t Count(GlOp op) const;
    // By default prints the first 50 records, not the latest; pass from to see later ones.
    std::string Dump(size_t from = 0, size_t count = 50) const;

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
    // The parameter type needs ts:: because inside the class the plain name means this method.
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
    // The defaults let each override pass only the arguments it has, integers first; a call with
    // reals only must still give two zeros before them.
    void Add(GlOp op, uint32_t u0 = 0, uint32_t u1 = 0, double f0 = 0, double f1 = 0,
             double f2 = 0, double f3 = 0, double f4 = 0, double f5 = 0);
};

// Drops everything; hands out texture names like a driver would.
class NullGl final : public GlSink {
public:
    uint32_t nextTexture = 1;
    void Begin(Prim) override {}
    void End() override {}
    void Normal3f(float, float, float) override {}
    void TexCoord2f(float, float) override {}
    void Vertex3f(float, float, float) override {}
    void Color3f(float, float, float) override {}
    void PointSize(float) override {}
    void Enable(Cap) override {}
    void Disable(Cap) override {}
    void BlendFunc(uint32_t, uint32_t) override {}
    void TexEnvMode(uint32_t) override {}
    void Fogi(uint32_t, int32_t) override {}
    void Fogf(uint32_t, float) override {}
    void Fogfv(uint32_t, const float*) override {}
    void Hint(uint32_t, uint32_t) override {}
    void ClearColor(float, float, float, float) override {}
    void Clear(uint32_t) override {}
    // The one override here with a result. Names must differ, since callers store them and bind by
    // them later.
    uint32_t GenTexture() override { return nextTexture++; }
    void BindTexture(uint32_t) override {}
    void TexParameteri(uint32_t, int32_t) override {}
    void TexImage2D(int32_t, const uint8_t*) override {}
    void MatrixMode(ts::MatrixMode) override {}
    void LoadIdentity() override {}
    void PushMatrix() override {}
    void PopMatrix() override {}
    void Rotatef(float, float, float, float) override {}
    void Frustum(double, double, double, double, double, double) override {}
    void Viewport(int32_t, int32_t, int32_t, int32_t) override {}
};

}  // namespace ts
