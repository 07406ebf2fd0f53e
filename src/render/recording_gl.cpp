/*
 * Turns each sink call into one record appended to a list, so the list order is the call order.
 * The overrides sort their arguments into integer and real slots and pass them to Add; GenTexture
 * also hands out a name and TexImage2D also copies the pixels. Count and Dump then read the list
 * without changing it.
 */
#include "render/recording_gl.h"

#include <cstdio>

namespace ts {

const char* GlOpName(GlOp op) {
    switch (op) {
        case GlOp::Begin: return "Begin";
        case GlOp::End: return "End";
        case GlOp::Normal: return "Normal";
        case GlOp::TexCoord: return "TexCoord";
        case GlOp::Vertex: return "Vertex";
        case GlOp::Color: return "Color";
        case GlOp::PointSize: return "PointSize";
        case GlOp::Enable: return "Enable";
        case GlOp::Disable: return "Disable";
        case GlOp::BlendFunc: return "BlendFunc";
        case GlOp::TexEnvMode: return "TexEnvMode";
        case GlOp::Fogi: return "Fogi";
        case GlOp::Fogf: return "Fogf";
        case GlOp::Fogfv: return "Fogfv";
        case GlOp::Hint: return "Hint";
        case GlOp::ClearColor: return "ClearColor";
        case GlOp::Clear: return "Clear";
        case GlOp::GenTexture: return "GenTexture";
        case GlOp::BindTexture: return "BindTexture";
        case GlOp::TexParameteri: return "TexParameteri";
        case GlOp::TexImage2D: return "TexImage2D";
        case GlOp::MatrixMode: return "MatrixMode";
        case GlOp::LoadIdentity: return "LoadIdentity";
        case GlOp::PushMatrix: return "PushMatrix";
        case GlOp::PopMatrix: return "PopMatrix";
        case GlOp::Rotatef: return "Rotatef";
        case GlOp::Frustum: return "Frustum";
        case GlOp::Viewport: return "Viewport";
        case GlOp::Flush: return "Flush";
    }
    // The switch has no default, so a compiler that checks enum switches can report a missing
    // case. A value outside the enum ends up here.
    return "?";
}

size_t RecordingGl::Count(GlOp op) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& c : calls) n += (c.op == op);
    return n;
}

// Prints one line per record, numbered by its position in the whole list, not from the start of
// the range. A start past the end gives an empty string. Only f[0] to f[3] are printed, so the
// last two Frustum values do not appear.
std::string RecordingGl::Dump(size_t from, size_t count) const {
    std::string out;
    char line[256];
    for (size_t i = from; i < calls.size() && i < from + count; ++i) {
        const GlCall& c = calls[i];
        std::snprintf(line, sizeof line, "%zu %s u=(0x%x,0x%x) f=(%g,%g,%g,%g)\n", i,
                      GlOpName(c.op), c.u[0], c.u[1], c.f[0], c.f[1], c.f[2], c.f[3]);
        out += line;
    }
    return out;
}

// Slots the caller leaves out are stored as 0, so a record alone does not tell an unused slot from
// an argument of 0; the op decides which slots count.
void RecordingGl::Add(GlOp op, uint32_t u0, uint32_t u1, double f0, double f1, double f2,
                      double f3, double f4, double f5) {
    GlCall c{op};
    c.u[0] = u0;
    c.u[1] = u1;
    c.f[0] = f0;
    c.f[1] = f1;
    c.f[2] = f2;
    c.f[3] = f3;
    c.f[4] = f4;
    c.f[5] = f5;
    calls.push_back(c);
}

void RecordingGl::Begin(Prim prim) { Add(GlOp::Begin, static_cast<uint32_t>(prim)); }
void RecordingGl::End() { Add(GlOp::End); }
void RecordingGl::Normal3f(float x, float y, float z) { Add(GlOp::Normal, 0, 0, x, y, z); }
void RecordingGl::TexCoord2f(float s, float t) { Add(GlOp::TexCoord, 0, 0, s, t); }
void RecordingGl::Vertex3f(float x, float y, float z) { Add(GlOp::Vertex, 0, 0, x, y, z); }
void RecordingGl::Color3f(float r, float g, float b) { Add(GlOp::Color, 0, 0, r, g, b); }
void RecordingGl::PointSize(float size) { Add(GlOp::PointSize, 0, 0, size); }
void RecordingGl::Enable(Cap cap) { Add(GlOp::Enable, static_cast<uint32_t>(cap)); }
void RecordingGl::Disable(Cap cap) { Add(GlOp::Disable, static_cast<uint32_t>(cap)); }
void RecordingGl::BlendFunc(uint32_t src, uint32_t dst) { Add(GlOp::BlendFunc, src, dst); }
void RecordingGl::TexEnvMode(uint32_t mode) { Add(GlOp::TexEnvMode, mode); }
// A negative value is stored modulo 2^32: -1 becomes 0xffffffff. Cast it back to int32_t to
// compare it.
void RecordingGl::Fogi(uint32_t pname, int32_t value) {
    Add(GlOp::Fogi, pname, static_cast<uint32_t>(value));
}
void RecordingGl::Fogf(uint32_t pname, float value) { Add(GlOp::Fogf, pname, 0, value); }
// Reads four floats whatever pname is, so v must point to at least four.
void RecordingGl::Fogfv(uint32_t pname, const float* v) {
    Add(GlOp::Fogfv, pname, 0, v[0], v[1], v[2], v[3]);
}
void RecordingGl::Hint(uint32_t target, uint32_t mode) { Add(GlOp::Hint, target, mode); }
void RecordingGl::ClearColor(float r, float g, float b, float a) {
    Add(GlOp::ClearColor, 0, 0, r, g, b, a);
}
// Records a call and empties nothing; the overload without arguments is the one that resets the
// lists.
void RecordingGl::Clear(uint32_t mask) { Add(GlOp::Clear, mask); }
uint32_t RecordingGl::GenTexture() {
    // The name is taken before the increment, so a new recorder returns 1, then 2. In OpenGL, 0 is
    // the default texture and not a generated name.
    const uint32_t name = nextTexture++;
    Add(GlOp::GenTexture, name);
    return name;
}
void RecordingGl::BindTexture(uint32_t name) { Add(GlOp::BindTexture, name); }
void RecordingGl::TexParameteri(uint32_t pname, int32_t value) {
    Add(GlOp::TexParameteri, pname, static_cast<uint32_t>(value));
}
void RecordingGl::TexImage2D(int32_t n, const uint8_t* rgba) {
    // The second integer is the index the image is about to get, so this must run before the
    // push_back. The first upload records 0.
    Add(GlOp::TexImage2D, static_cast<uint32_t>(n), static_cast<uint32_t>(images.size()));
    // Copies n * n * 4 bytes, 16384 for n = 64, so rgba must hold that many. The copy is needed
    // because callers may refill their buffer: BmpTexture uses the same 64-texel one for field and
    // water. The cast comes first so that the product is formed in size_t.
    images.push_back({n, std::vector<uint8_t>(rgba, rgba + static_cast<size_t>(n) * n * 4)});
}
void RecordingGl::MatrixMode(ts::MatrixMode mode) {
    Add(GlOp::MatrixMode, static_cast<uint32_t>(mode));
}
void RecordingGl::LoadIdentity() { Add(GlOp::LoadIdentity); }
void RecordingGl::PushMatrix() { Add(GlOp::PushMatrix); }
void RecordingGl::PopMatrix() { Add(GlOp::PopMatrix); }
void RecordingGl::Rotatef(float angle, float x, float y, float z) {
    Add(GlOp::Rotatef, 0, 0, angle, x, y, z);
}
void RecordingGl::Frustum(double l, double r, double b, double t, double n, double f) {
    Add(GlOp::Frustum, 0, 0, l, r, b, t, n, f);
}
// The size goes into the integer slots and the position into the real ones: (0, 0, 800, 600) gives
// u = (800, 600) and f = (0, 0).
void RecordingGl::Viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    Add(GlOp::Viewport, static_cast<uint32_t>(w), static_cast<uint32_t>(h), x, y);
}
void RecordingGl::Flush() { Add(GlOp::Flush); }

}  // namespace ts
