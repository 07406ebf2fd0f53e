/*
 * Stores a run of GL calls as one flat stream of 32-bit words and plays it back later, in the same
 * order, into another sink. Each recording method appends a code and then its arguments, while
 * texture pixels go into a separate byte buffer. Replay walks both buffers from the front with
 * cursors. The stream holds no lengths or separators, so the words a method writes and the words
 * its case in Replay reads must agree in number, type and order.
 */
#include "render/frame_recording.h"

#include <cstring>
#include <stdexcept>

namespace ts {

// Each code fixes how many words follow it. A case that read one word too few would make Replay
// take the leftover argument for the next code.
enum class FrameRecording::Code : uint32_t {
    Begin, End, Normal, TexCoord, Vertex, Color, PointSize,
    Enable, Disable, BlendFunc, TexEnvMode, Fogi, Fogf, Fogfv, Hint, ClearColor, Clear,
    BindTexture, TexParameteri, TexImage2D,
    MatrixMode, LoadIdentity, PushMatrix, PopMatrix, Rotatef, Frustum, Viewport, Flush,
};

namespace {

// Copies the bits and does not convert the number: the word 0x3F800000 gives 1.0f, not
// 1065353216.0f.
float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

}  // namespace

// Room for 1,048,576 words, or 4 MiB. A vertex takes four words (code, x, y, z), so that is
// 262,144 vertices if nothing else is recorded.
FrameRecording::FrameRecording() {
    // A busy frame's calls, so that recording allocates nothing once warm.
    words_.reserve(1u << 20);
}

// Both buffers must be emptied together: Replay takes the first image from the front of bytes_, so
// old pixels left there would go to the next recording's first texture. The vectors keep their
// capacity.
void FrameRecording::Clear() {
    words_.clear();
    bytes_.clear();
}

void FrameRecording::PutFloat(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    words_.push_back(w);
}

// The two halves are stored in memory order, and Replay copies the same eight bytes back, so the
// value returns exact.
void FrameRecording::PutDouble(double d) {
    uint32_t w[2];
    std::memcpy(w, &d, sizeof w);
    words_.push_back(w[0]);
    words_.push_back(w[1]);
}

// Changes nothing in the recording, so it can be replayed repeatedly. The cursors are raw pointers
// into the vectors: neither `gl` nor `meanwhile` may record into or clear this object while it
// runs.
void FrameRecording::Replay(GlSink& gl, const std::function<void()>& meanwhile) const {
    const uint32_t* at = words_.data();
    const uint32_t* const end = at + words_.size();
    const uint8_t* image = bytes_.data();
    const auto word = [&at] { return *at++; };
    const auto real = [&at] { return AsFloat(*at++); };
    const auto twice = [&at] {
        double d;
        std::memcpy(&d, at, sizeof d);
        at += 2;
        return d;
    };
    // Counts commands, not words. `meanwhile` runs before every kMeanwhileEvery-th command; were
    // that 100, it would first run after 99 commands, and a shorter recording would never call it.
    // It may fall between a Begin and its End.
    int toMeanwhile = kMeanwhileEvery;
    while (at != end) {
        if (meanwhile && --toMeanwhile == 0) {
            toMeanwhile = kMeanwhileEvery;
            meanwhile();
        }
        switch (static_cast<Code>(word())) {
            case Code::Begin: gl.Begin(static_cast<Prim>(word())); break;
            case Code::End: gl.End(); break;
            // The reads go into named variables first because C++ leaves the evaluation order of
            // function arguments open: with real() written three times inside the call, x and z
            // could change places.
            case Code::Normal: { const float x = real(), y = real(), z = real(); gl.Normal3f(x, y, z); break; }
            case Code::TexCoord: { const float s = real(), t = real(); gl.TexCoord2f(s, t); break; }
            case Code::Vertex: { const float x = real(), y = real(), z = real(); gl.Vertex3f(x, y, z); break; }
            case Code::Color: { const float r = real(), g = real(), b = real(); gl.Color3f(r, g, b); break; }
            case Code::PointSize: gl.PointSize(real()); break;
            case Code::Enable: gl.Enable(static_cast<Cap>(word())); break;
            case Code::Disable: gl.Disable(static_cast<Cap>(word())); break;
            case Code::BlendFunc: { const uint32_t s = word(), d = word(); gl.BlendFunc(s, d); break; }
            case Code::TexEnvMode: gl.TexEnvMode(word()); break;
            case Code::Fogi: { const uint32_t p = word(); gl.Fogi(p, static_cast<int32_t>(word())); break; }
            case Code::Fogf: { const uint32_t p = word(); gl.Fogf(p, real()); break; }
            case Code::Fogfv: {
                const uint32_t p = word();
                // A braced list is evaluated left to right, so these reads keep their order.
                const float v[4] = {real(), real(), real(), real()};
                gl.Fogfv(p, v);
                break;
            }
            case Code::Hint: { const uint32_t t = word(), m = word(); gl.Hint(t, m); break; }
            case Code::ClearColor: {
                const float r = real(), g = real(), b = real(), a = real();
                gl.ClearColor(r, g, b, a);
                break;
            }
            case Code::Clear: gl.Clear(word()); break;
            case Code::BindTexture: gl.BindTexture(word()); break;
            case Code::TexParameteri: { const uint32_t p = word(); gl.TexParameteri(p, static_cast<int32_t>(word())); break; }
            case Code::TexImage2D: {
                const auto n = static_cast<int32_t>(word());
                // The sink gets a pointer into bytes_, valid only until the recording is next
                // changed.
                gl.TexImage2D(n, image);
                // Steps to the next image: n = 64 moves 16,384 bytes. The factors are widened
                // first because n = 32768 already gives 2^32 bytes, too many for an int32_t.
                image += static_cast<size_t>(n) * static_cast<size_t>(n) * 4;
                break;
            }
            case Code::MatrixMode: gl.MatrixMode(static_cast<ts::MatrixMode>(word())); break;
            case Code::LoadIdentity: gl.LoadIdentity(); break;
            case Code::PushMatrix: gl.PushMatrix(); break;
            case Code::PopMatrix: gl.PopMatrix(); break;
            case Code::Rotatef: {
                const float a = real(), x = real(), y = real(), z = real();
                gl.Rotatef(a, x, y, z);
                break;
            }
            case Code::Frustum: {
                const double l = twice(), r = twice(), b = twice(), t = twice(), n = twice(), f = twice();
                gl.Frustum(l, r, b, t, n, f);
                break;
            }
            case Code::Viewport: {
                const auto x = static_cast<int32_t>(word()), y = static_cast<int32_t>(word());
                const auto w = static_cast<int32_t>(word()), h = static_cast<int32_t>(word());
                gl.Viewport(x, y, w, h);
                break;
            }
            case Code::Flush: gl.Flush(); break;
        }
    }
}

void FrameRecording::Begin(Prim prim) {
    Put(Code::Begin);
    PutWord(static_cast<uint32_t>(prim));
}
void FrameRecording::End() { Put(Code::End); }
void FrameRecording::Normal3f(float x, float y, float z) {
    Put(Code::Normal);
    PutFloat(x);
    PutFloat(y);
    PutFloat(z);
}
void FrameRecording::TexCoord2f(float s, float t) {
    Put(Code::TexCoord);
    PutFloat(s);
    PutFloat(t);
}
void FrameRecording::Vertex3f(float x, float y, float z) {
    Put(Code::Vertex);
    PutFloat(x);
    PutFloat(y);
    PutFloat(z);
}
void FrameRecording::Color3f(float r, float g, float b) {
    Put(Code::Color);
    PutFloat(r);
    PutFloat(g);
    PutFloat(b);
}
void FrameRecording::PointSize(float size) {
    Put(Code::PointSize);
    PutFloat(size);
}
void FrameRecording::Enable(Cap cap) {
    Put(Code::Enable);
    PutWord(static_cast<uint32_t>(cap));
}
void FrameRecording::Disable(Cap cap) {
    Put(Code::Disable);
    PutWord(static_cast<uint32_t>(cap));
}
void FrameRecording::BlendFunc(uint32_t src, uint32_t dst) {
    Put(Code::BlendFunc);
    PutWord(src);
    PutWord(dst);
}
void FrameRecording::TexEnvMode(uint32_t mode) {
    Put(Code::TexEnvMode);
    PutWord(mode);
}
// A negative value survives the trip through the unsigned word: -1 is stored as 0xFFFFFFFF and
// cast back to -1.
void FrameRecording::Fogi(uint32_t pname, int32_t value) {
    Put(Code::Fogi);
    PutWord(pname);
    PutWord(static_cast<uint32_t>(value));
}
void FrameRecording::Fogf(uint32_t pname, float value) {
    Put(Code::Fogf);
    PutWord(pname);
    PutFloat(value);
}
// Four floats are read whatever `pname` is, so `values` must point to at least four.
void FrameRecording::Fogfv(uint32_t pname, const float* values) {
    Put(Code::Fogfv);
    PutWord(pname);
    for (int i = 0; i < 4; ++i) PutFloat(values[i]);
}
void FrameRecording::Hint(uint32_t target, uint32_t mode) {
    Put(Code::Hint);
    PutWord(target);
    PutWord(mode);
}
void FrameRecording::ClearColor(float r, float g, float b, float a) {
    Put(Code::ClearColor);
    PutFloat(r);
    PutFloat(g);
    PutFloat(b);
    PutFloat(a);
}
void FrameRecording::Clear(uint32_t mask) {
    Put(Code::Clear);
    PutWord(mask);
}
// The caller needs the name at once, but recorded calls reach a sink only in Replay. Names must
// therefore exist before recording; BindTexture can then record them.
uint32_t FrameRecording::GenTexture() {
    throw std::logic_error("a texture name cannot be made within a recorded frame");
}
void FrameRecording::BindTexture(uint32_t name) {
    Put(Code::BindTexture);
    PutWord(name);
}
void FrameRecording::TexParameteri(uint32_t pname, int32_t value) {
    Put(Code::TexParameteri);
    PutWord(pname);
    PutWord(static_cast<uint32_t>(value));
}
// Copies the pixels, n * n * 4 bytes, so the caller may reuse `rgba` afterwards. The size is
// checked before anything is written, so a refused call leaves the stream whole; unchecked, -2
// would square to 4 and copy 16 bytes as if n were 2.
void FrameRecording::TexImage2D(int32_t n, const uint8_t* rgba) {
    if (n < 0) throw std::invalid_argument("a texture of negative size");
    Put(Code::TexImage2D);
    PutWord(static_cast<uint32_t>(n));
    bytes_.insert(bytes_.end(), rgba, rgba + static_cast<size_t>(n) * static_cast<size_t>(n) * 4);
}
// The parameter type needs `ts::` because inside the class the plain name means this method.
void FrameRecording::MatrixMode(ts::MatrixMode mode) {
    Put(Code::MatrixMode);
    PutWord(static_cast<uint32_t>(mode));
}
void FrameRecording::LoadIdentity() { Put(Code::LoadIdentity); }
void FrameRecording::PushMatrix() { Put(Code::PushMatrix); }
void FrameRecording::PopMatrix() { Put(Code::PopMatrix); }
void FrameRecording::Rotatef(float angle, float x, float y, float z) {
    Put(Code::Rotatef);
    PutFloat(angle);
    PutFloat(x);
    PutFloat(y);
    PutFloat(z);
}
void FrameRecording::Frustum(double left, double right, double bottom, double top, double zNear,
                             double zFar) {
    Put(Code::Frustum);
    // Twelve words, two for each double, in the order in which Replay reads them.
    for (const double d : {left, right, bottom, top, zNear, zFar}) PutDouble(d);
}
void FrameRecording::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Put(Code::Viewport);
    for (const int32_t v : {x, y, width, height}) PutWord(static_cast<uint32_t>(v));
}
// Only notes the flush; the sink is flushed when Replay reaches this point.
void FrameRecording::Flush() { Put(Code::Flush); }

}  // namespace ts
