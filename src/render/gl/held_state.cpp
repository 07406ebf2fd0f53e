// The drawing state the sink holds back: as asked for through the seam, as
// the held records leave it, and as last sent to the driver.

#include "render/gl/held_state.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

namespace ts::batching {

namespace {

constexpr GLenum kCapEnums[] = {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_CULL_FACE,
                                GL_LIGHTING,     GL_COLOR_MATERIAL, GL_FOG,        GL_DEPTH_TEST,
                                GL_BLEND,        GL_TEXTURE_2D,  GL_LIGHT0};
static_assert(std::size(kCapEnums) == kCaps);

}  // namespace

void HeldState::Forget() {
    State unknown{};
    std::fill(std::begin(unknown.cap), std::end(unknown.cap), kUnknown);
    unknown.texture = kUnknown;
    unknown.pointSize = -1;
    unknown.blend[0] = unknown.blend[1] = kUnknownFactor;
    want = have = gl = unknown;
    texEnvMode = 0;
    dirty = false;
}

bool HeldState::Differs() const {
    for (int i = 0; i < kCaps; ++i)
        if (want.cap[i] != kUnknown && want.cap[i] != have.cap[i]) return true;
    if (want.texture != kUnknown && want.texture != have.texture) return true;
    if (want.pointSize >= 0 && want.pointSize != have.pointSize) return true;
    if (want.blend[0] != kUnknownFactor && (want.blend[0] != have.blend[0] || want.blend[1] != have.blend[1]))
        return true;
    return false;
}

// The state asked for becomes that of the records from here on.
void HeldState::Apply() {
    for (int i = 0; i < kCaps; ++i)
        if (want.cap[i] != kUnknown) have.cap[i] = want.cap[i];
    if (want.texture != kUnknown) have.texture = want.texture;
    if (want.pointSize >= 0) have.pointSize = want.pointSize;
    if (want.blend[0] != kUnknownFactor) {
        have.blend[0] = want.blend[0];
        have.blend[1] = want.blend[1];
    }
    dirty = false;
}

// Sends to the driver what of `s` it does not have.
void HeldState::Send(const State& s) {
    for (int i = 0; i < kCaps; ++i) {
        if (s.cap[i] == kUnknown || s.cap[i] == gl.cap[i]) continue;
        if (s.cap[i]) glEnable(kCapEnums[i]); else glDisable(kCapEnums[i]);
        gl.cap[i] = s.cap[i];
    }
    if (s.texture != kUnknown && s.texture != gl.texture) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
        gl.texture = s.texture;
    }
    if (s.pointSize >= 0 && s.pointSize != gl.pointSize) {
        glPointSize(s.pointSize);
        gl.pointSize = s.pointSize;
    }
    if (s.blend[0] != kUnknownFactor && (s.blend[0] != gl.blend[0] || s.blend[1] != gl.blend[1])) {
        glBlendFunc(s.blend[0], s.blend[1]);
        gl.blend[0] = s.blend[0];
        gl.blend[1] = s.blend[1];
    }
}

// Face culling as the block being added is drawn: as asked for, else as the
// records have it, else kUnknown (as the context had it at the frame's start,
// not switched through the seam since).
int8_t HeldState::CullFaceNow() const {
    const int i = CapIndex(Cap::CullFace);
    return want.cap[i] != kUnknown ? want.cap[i] : have.cap[i];
}

// The records that left blending, its function, the depth test, lighting or
// colour material as the context had them get the context's values, read once: the
// rules below judge every record by its state, and switching blending off for
// one must not leave a later one without it.
void HeldState::ResolveFromContext(HeldBatch& batch, bool separateFactors) {
    struct Resolved {
        int i;
        GLenum cap;
    };
    const Resolved caps[] = {{CapIndex(Cap::Blend), GL_BLEND},
                             {CapIndex(Cap::DepthTest), GL_DEPTH_TEST},
                             {CapIndex(Cap::Lighting), GL_LIGHTING},
                             {CapIndex(Cap::ColorMaterial), GL_COLOR_MATERIAL}};
    bool capsUnknown = false, funcUnknown = false;
    for (const Record& r : batch.records) {
        for (const Resolved& c : caps) capsUnknown = capsUnknown || r.state.cap[c.i] == kUnknown;
        funcUnknown = funcUnknown || r.state.blend[0] == kUnknownFactor;
    }
    // The held records' unknown parts are the driver's state as it is now:
    // nothing of the batch has been sent yet.
    if (capsUnknown) {
        for (const Resolved& c : caps) {
            if (gl.cap[c.i] == kUnknown) gl.cap[c.i] = glIsEnabled(c.cap) ? 1 : 0;
            if (have.cap[c.i] == kUnknown) have.cap[c.i] = gl.cap[c.i];
            for (Record& r : batch.records)
                if (r.state.cap[c.i] == kUnknown) r.state.cap[c.i] = gl.cap[c.i];
        }
    }
    if (funcUnknown) {
        if (gl.blend[0] == kUnknownFactor) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            GLint srcAlpha = src, dstAlpha = dst;
            if (separateFactors) {
                glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
                glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
            }
            // Alpha factors of their own are no function BlendFunc sets:
            // then it stays not known, every BlendFunc is sent, and the
            // records keep the context's function (and their blending).
            if (srcAlpha == src && dstAlpha == dst) {
                gl.blend[0] = static_cast<uint32_t>(src);
                gl.blend[1] = static_cast<uint32_t>(dst);
            }
        }
        if (have.blend[0] == kUnknownFactor) {
            have.blend[0] = gl.blend[0];
            have.blend[1] = gl.blend[1];
        }
        for (Record& r : batch.records) {
            if (r.state.blend[0] != kUnknownFactor) continue;
            r.state.blend[0] = gl.blend[0];
            r.state.blend[1] = gl.blend[1];
        }
    }
}

}  // namespace ts::batching
