/*
 * Reads both matrices, the viewport and the culling state from the current context and derives the
 * rest, the combined matrix before the eye, which is solved from it.
 */
#include "render/gl/view_state.h"

#include <GL/gl.h>

namespace ts::batching {

ViewState CaptureView() {
    ViewState v;
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    v.clipExact = true;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            double terms[4];
            for (int k = 0; k < 4; ++k) {
                s += pr[k * 4 + r] * mv[c * 4 + k];
                // Two 24-bit float significands multiply to at most 48 bits, so each term is exact
                // in double and the test judges the sum alone.
                terms[k] = static_cast<double>(pr[k * 4 + r]) * mv[c * 4 + k];
            }
            v.clip[c * 4 + r] = s;
            v.clipExact = v.clipExact && window_geometry::ExactSum(terms, 4);
        }
    glGetIntegerv(GL_VIEWPORT, v.viewport);
    GLint cullMode = GL_BACK, frontFace = GL_CCW;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    // GL_FRONT_AND_BACK sets both flags.
    v.cullBack = cullMode == GL_BACK || cullMode == GL_FRONT_AND_BACK;
    v.cullFront = cullMode == GL_FRONT || cullMode == GL_FRONT_AND_BACK;
    v.frontClockwise = frontFace == GL_CW;
    v.keptFacing = window_geometry::KeptFacing(v.cullBack, v.cullFront, v.frontClockwise);
    v.haveEye = window_geometry::SolveEye(v.clip, v.eye);
    return v;
}

}  // namespace ts::batching
