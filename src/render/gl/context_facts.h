#pragma once
// What the rules need to know of the context that the seam cannot change:
// which driver draws (read once per context), and the depth and fragment
// state outside the seam (read once per frame, when the frame's first batch
// opens). Also the checks, over a held batch, that every fragment it draws
// is opaque and written as it is.

#include <cstdint>

#include "render/gl/held_batch.h"

namespace ts::batching {

struct ContextFacts {
    // The driver, from GL_RENDERER. The rules' proofs rest on facts of
    // Mesa's software drivers: llvmpipe's rasteriser (window positions
    // snapped to 1/256 of a pixel, 8-bit blending arithmetic, one vertex
    // transform for every state), and the draw module that llvmpipe and
    // softpipe share (a draw call takes its clipping path or its straight
    // path as a whole).
    bool driverKnown = false;
    bool llvmpipe = false;
    bool drawModule = false;  // llvmpipe or softpipe
    int8_t arbPrograms = 0;   // bits 1, 2: the driver has vertex, fragment programs
    bool depthClampExt = false;
    // What of the blend state can be read: the equation (1.4, or
    // GL_EXT_blend_minmax), the alpha equation (2.0, or
    // GL_EXT_blend_equation_separate), the alpha factors (1.4, or
    // GL_EXT_blend_func_separate).
    bool blendEquation = false, blendEquationAlpha = false, blendSeparate = false;

    // Read once per frame. depthFixed: the depth function is GL_LESS with
    // depth writes on, and no alpha or stencil test or shader program can
    // keep a fragment from the depth buffer. plainFragments: a triangle's
    // fragments are those of its window triangle, each at its own depth
    // (depth range 0 to 1, polygons filled, no depth offset, no depth
    // clamping, no user clip plane).
    // polygonsFilled: both faces drawn filled (a triangle drawn as lines or
    // points, smoothed, has fragments of alpha below 1, and its pixels are
    // those of lines or points). depthOffset: a polygon offset on for any
    // polygon mode (under one llvmpipe's depths were seen to depend on
    // earlier draws that produced no fragment, so the rules that leave
    // primitives out rest). blendAdds: the blend equation is GL_FUNC_ADD for
    // colour and alpha (the seam cannot change it).
    // The seam's Enable and Disable of a cap it does not hold back (the
    // scissor test, a polygon offset, the alpha test, ...) reach the context
    // at once: the sink forgets the frame's facts there, and they are read
    // again when the next batch opens.
    bool frameKnown = false;
    bool depthFixed = false;
    bool polygonsFilled = false;
    bool plainFragments = false;
    bool depthOffset = false;
    bool blendAdds = false;
    float lineWidth = 1;       // as the context has it
    bool scissorTest = false;  // on (the sink's boxes need it off)

    // Reads the driver's facts once, then the frame's.
    void ReadFrame();
    void ForgetFrame() { frameKnown = false; }
};

// Whether blending a fragment of alpha 1 in this record's state writes the
// fragment as it is: blending off, or (source alpha, one minus source alpha)
// with the blend equation GL_FUNC_ADD (facts.blendAdds).
bool BlendKeepsOpaque(const Record& r, const ContextFacts& facts);

// Whether every fragment of the held triangles has alpha 1: they are drawn
// filled (facts.polygonsFilled), the colour arrays carry no alpha, a lit
// colour takes its diffuse alpha from them by colour material (the material
// is not read: reading it changes Mesa's state), decal texturing keeps the
// fragment's alpha, and no multisampling adds coverage.
// texEnvMode: as last sent through the seam, 0 when not known.
bool TrianglesOpaque(const HeldBatch& batch, const ContextFacts& facts, int32_t texEnvMode);

// TrianglesOpaque, with nothing but such triangles drawn, each with the
// depth test on (facts.depthFixed), blending that keeps it as it is, and
// plain fragments. With pointsAndLines, records of points and lines may be
// held too (the caller keeps their pixels apart).
bool OpaqueOverDepth(const HeldBatch& batch, const ContextFacts& facts, bool pointsAndLines);

}  // namespace ts::batching
