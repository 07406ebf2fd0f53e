#pragma once
// The seam between the program and OpenGL. Every OpenGL call of the system goes
// through a GlSink: the real build sends the calls to the driver (DirectGl), the
// tests record them (RecordingGl), benchmarks drop them (NullGl), and a batching
// sink may gather the same calls into client vertex arrays. The scene code only
// ever sees this interface, so none of those choices touches it.
//
// The enumerations carry OpenGL's own numeric values so that a sink that talks
// to the driver can pass them through unchanged.

#include <cstdint>
#include <functional>

namespace ts {

enum class Prim : uint32_t {
    Points = 0x0000,
    Lines = 0x0001,
    Triangles = 0x0004,
    Quads = 0x0007,
    Polygon = 0x0009,
};

enum class Cap : uint32_t {
    PointSmooth = 0x0B10,
    LineSmooth = 0x0B20,
    PolygonSmooth = 0x0B41,
    CullFace = 0x0B44,
    Lighting = 0x0B50,
    ColorMaterial = 0x0B57,
    Fog = 0x0B60,
    DepthTest = 0x0B71,
    Blend = 0x0BE2,
    Texture2D = 0x0DE1,
    Light0 = 0x4000,
};

enum class MatrixMode : uint32_t {
    ModelView = 0x1700,
    Projection = 0x1701,
};

// Bits of Clear.
inline constexpr uint32_t kDepthBufferBit = 0x00000100;
inline constexpr uint32_t kColorBufferBit = 0x00004000;

// Other values that the system passes (blend factors, fog, texture parameters).
namespace glv {
inline constexpr uint32_t SrcAlpha = 0x0302;
inline constexpr uint32_t OneMinusSrcAlpha = 0x0303;
inline constexpr uint32_t Decal = 0x2101;
inline constexpr uint32_t Nearest = 0x2600;
inline constexpr uint32_t TextureMagFilter = 0x2800;
inline constexpr uint32_t TextureMinFilter = 0x2801;
inline constexpr uint32_t FogMode = 0x0B65;
inline constexpr uint32_t FogDensity = 0x0B62;
inline constexpr uint32_t FogColor = 0x0B66;
inline constexpr uint32_t FogHint = 0x0C54;
inline constexpr uint32_t Exp = 0x0800;
inline constexpr uint32_t DontCare = 0x1100;
}  // namespace glv

class GlSink {
public:
    virtual ~GlSink() = default;

    // Primitives (immediate mode).
    virtual void Begin(Prim prim) = 0;
    virtual void End() = 0;
    virtual void Normal3f(float x, float y, float z) = 0;
    virtual void TexCoord2f(float s, float t) = 0;
    virtual void Vertex3f(float x, float y, float z) = 0;
    virtual void Color3f(float r, float g, float b) = 0;
    virtual void PointSize(float size) = 0;

    // State.
    virtual void Enable(Cap cap) = 0;
    virtual void Disable(Cap cap) = 0;
    virtual void BlendFunc(uint32_t src, uint32_t dst) = 0;
    virtual void TexEnvMode(uint32_t mode) = 0;  // GL_TEXTURE_ENV / GL_TEXTURE_ENV_MODE
    virtual void Fogi(uint32_t pname, int32_t value) = 0;
    virtual void Fogf(uint32_t pname, float value) = 0;
    virtual void Fogfv(uint32_t pname, const float* values) = 0;  // four values
    virtual void Hint(uint32_t target, uint32_t mode) = 0;
    virtual void ClearColor(float r, float g, float b, float a) = 0;
    virtual void Clear(uint32_t mask) = 0;

    // Textures.
    virtual uint32_t GenTexture() = 0;  // glGenTextures with a count of 1
    virtual void BindTexture(uint32_t name) = 0;  // GL_TEXTURE_2D
    virtual void TexParameteri(uint32_t pname, int32_t value) = 0;  // GL_TEXTURE_2D
    // glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba)
    virtual void TexImage2D(int32_t n, const uint8_t* rgba) = 0;

    // Matrices and viewport.
    virtual void MatrixMode(ts::MatrixMode mode) = 0;
    virtual void LoadIdentity() = 0;
    virtual void PushMatrix() = 0;
    virtual void PopMatrix() = 0;
    virtual void Rotatef(float angle, float x, float y, float z) = 0;
    virtual void Frustum(double left, double right, double bottom, double top, double zNear,
                         double zFar) = 0;
    virtual void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // End of a frame: a sink that gathers calls sends what it holds.
    virtual void Flush() {}

    // The frame before this one is drawn but not yet presented, and `before`
    // presents it. A sink that holds calls back may do this frame's own work
    // first (while the driver still rasterises the frame before) and calls
    // `before` once, just before it first draws or clears or at the frame's
    // end; a sink that holds nothing calls it now. An empty `before`
    // withdraws one not yet called.
    virtual void BeforeDrawing(std::function<void()> before) {
        if (before) before();
    }
};

}  // namespace ts
