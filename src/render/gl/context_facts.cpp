/*
 * Asks the current GL context for its driver strings and state, keeps the answers in ContextFacts,
 * and judges held batches by them. ReadFrame has to run first, since the checks below trust the
 * stored flags. BlendKeepsOpaque and OpaqueOverDepth work from records and flags alone, while
 * TrianglesOpaque may also query the context for texture, material and sample state.
 */
#include "render/gl/context_facts.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ts::batching {

// Two flags guard the two halves: ForgetFrame clears only frameKnown, so the driver strings are
// not parsed again. The driver half comes first because the frame half uses its extension flags to
// decide which queries are legal.
void ContextFacts::ReadFrame() {
    if (!driverKnown) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        llvmpipe = renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
        drawModule = llvmpipe || (renderer != nullptr && std::strstr(renderer, "softpipe") != nullptr);
        // Asked only where the driver has them, as asking elsewhere is an
        // error.
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // Cleared because the bits are ORed in, and this block runs again if the renderer string
        // was null.
        arbPrograms = 0;
        if (ext != nullptr && std::strstr(ext, "GL_ARB_vertex_program") != nullptr) arbPrograms |= 1;
        if (ext != nullptr && std::strstr(ext, "GL_ARB_fragment_program") != nullptr) arbPrograms |= 2;
        depthClampExt = ext != nullptr && std::strstr(ext, "GL_ARB_depth_clamp") != nullptr;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        // A version string starting "1.4" gives 1 and 4. If two numbers cannot be read, both
        // become 0 and only the extension names count.
        if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) != 2) major = minor = 0;
        const bool v14 = major >= 2 || (major == 1 && minor >= 4);
        const auto has = [ext](const char* name) { return ext != nullptr && std::strstr(ext, name) != nullptr; };
        blendEquation = v14 || has("GL_EXT_blend_minmax");
        blendEquationAlpha = major >= 2 || has("GL_EXT_blend_equation_separate");
        blendSeparate = v14 || has("GL_EXT_blend_func_separate");
        // A null renderer string leaves this false, so the next call tries again, even within a
        // known frame.
        driverKnown = renderer != nullptr;
    }
    if (frameKnown) return;
    frameKnown = true;
    {
        // These starting values fail the test below, so a query that writes nothing cannot make
        // depthFixed true.
        GLint func = 0, program = 0;
        GLboolean writes = GL_FALSE;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        bool ok = func == GL_LESS && writes == GL_TRUE && program == 0 && !glIsEnabled(GL_ALPHA_TEST) &&
                  !glIsEnabled(GL_STENCIL_TEST);
        // Assembly programs may read current values.
        if (ok && (arbPrograms & 1) != 0) ok = !glIsEnabled(GL_VERTEX_PROGRAM_ARB);
        if (ok && (arbPrograms & 2) != 0) ok = !glIsEnabled(GL_FRAGMENT_PROGRAM_ARB);
        depthFixed = ok;
    }
    {
        float range[2] = {};
        glGetFloatv(GL_DEPTH_RANGE, range);
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        polygonsFilled = modes[0] == GL_FILL && modes[1] == GL_FILL;
        depthOffset = glIsEnabled(GL_POLYGON_OFFSET_FILL) || glIsEnabled(GL_POLYGON_OFFSET_LINE) ||
                      glIsEnabled(GL_POLYGON_OFFSET_POINT);
        bool ok = range[0] == 0 && range[1] == 1 && polygonsFilled && !depthOffset;
        if (ok && depthClampExt) ok = !glIsEnabled(GL_DEPTH_CLAMP);
        GLint planes = 0;
        // Once an earlier condition has failed, planes stays 0 and the loop asks nothing.
        if (ok) glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
        for (GLint i = 0; ok && i < std::min(planes, 8); ++i)
            ok = !glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
        plainFragments = ok;
    }
    {
        // Adding is GL's only equation where none can be set, so the defaults stand when a query
        // is unavailable. Without a separate alpha equation, the one read as RGB governs alpha
        // too.
        GLint rgb = GL_FUNC_ADD, alpha = GL_FUNC_ADD;
        if (blendEquation) glGetIntegerv(GL_BLEND_EQUATION_RGB, &rgb);
        if (blendEquationAlpha) glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &alpha);
        blendAdds = rgb == GL_FUNC_ADD && alpha == GL_FUNC_ADD;
    }
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    scissorTest = glIsEnabled(GL_SCISSOR_TEST);
}

// With alpha 1 the factors give source * 1 + destination * 0, the source itself. The alpha is not
// tested here. Only a cap value of exactly 0 counts as blending off; any other value must pass the
// factor test.
bool BlendKeepsOpaque(const Record& r, const ContextFacts& facts) {
    return r.state.cap[CapIndex(Cap::Blend)] == 0 ||
           (facts.blendAdds && r.state.blend[0] == GL_SRC_ALPHA && r.state.blend[1] == GL_ONE_MINUS_SRC_ALPHA);
}

// (llvmpipe does not smooth polygons; the same-picture test paints with
// smoothing on.)
bool TrianglesOpaque(const HeldBatch& batch, const ContextFacts& facts, int32_t texEnvMode) {
    if (!facts.polygonsFilled) return false;
    const int texture = CapIndex(Cap::Texture2D), lighting = CapIndex(Cap::Lighting);
    const int colourMaterial = CapIndex(Cap::ColorMaterial);
    bool textured = false, lit = false, materialTracks = true;
    // One textured or lit triangle record imposes its condition on the whole batch. Unlit records
    // need no colour material, but a single lit one without it clears materialTracks for good.
    for (const Record& r : batch.records) {
        if (r.mode != GL_TRIANGLES) continue;
        textured = textured || r.state.cap[texture] != 0;
        const bool litHere = r.state.cap[lighting] != 0;
        lit = lit || litHere;
        if (litHere) materialTracks = materialTracks && r.state.cap[colourMaterial] == 1;
    }
    if (textured) {
        GLint mode = texEnvMode;
        if (mode == 0) glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        if (mode != GL_DECAL) return false;
    }
    // A lit colour takes its alpha from the diffuse material, which must be
    // that of the colour arrays (alpha 1) through colour material on both
    // faces: the material itself is never read, as reading it makes Mesa
    // take the current colour into the material where colour material was
    // on (seen on llvmpipe to change later pictures).
    if (lit) {
        if (!materialTracks) return false;
        GLint face = 0, parameter = 0;
        glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
        glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
        if (face != GL_FRONT_AND_BACK || (parameter != GL_DIFFUSE && parameter != GL_AMBIENT_AND_DIFFUSE))
            return false;
    }
    // A logic operation would combine the colour with the stored pixel, so even alpha 1 would not
    // be written unchanged.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    return samples == 0 && !glIsEnabled(GL_COLOR_LOGIC_OP);
}

bool OpaqueOverDepth(const HeldBatch& batch, const ContextFacts& facts, bool pointsAndLines) {
    const int depth = CapIndex(Cap::DepthTest);
    for (const Record& r : batch.records) {
        // An empty record draws nothing, so its mode and state cannot spoil the answer.
        if (r.count == 0) continue;
        if (pointsAndLines && (r.mode == GL_POINTS || r.mode == GL_LINES)) continue;
        if (r.mode != GL_TRIANGLES || !BlendKeepsOpaque(r, facts) || r.state.cap[depth] != 1) return false;
    }
    return facts.depthFixed && facts.plainFragments;
}

}  // namespace ts::batching
