/*
 * Flattens the context's state into one run of floats, asking the driver for each value and
 * appending it to the caller's vector. Nothing labels the values: position alone tells them apart,
 * so the order of the queries is the layout, and two readings line up only when taken with the
 * same extension flags. The light loop at the end makes the length depend on which lights are on.
 */
#include "render/gl/start_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace ts::damage {

bool ReadStartState(std::vector<float>& s, bool depthClampExt, bool programsExt) {
    const auto ints = [&](GLenum name, int n) {
        GLint v[16] = {};
        glGetIntegerv(name, v);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<float>(v[i]));
    };
    const auto floats = [&](GLenum name, int n) {
        // Sixteen slots hold the largest answer asked for, a 4x4 matrix. A query the driver
        // rejects writes nothing, so zeros go in and later values keep their places.
        GLfloat v[16] = {};
        glGetFloatv(name, v);
        s.insert(s.end(), v, v + n);
    };
    const auto on = [&](GLenum cap) { s.push_back(glIsEnabled(cap) ? 1.0f : 0.0f); };
    ints(GL_DRAW_FRAMEBUFFER_BINDING, 1);
    ints(GL_DRAW_BUFFER, 1);
    ints(GL_MATRIX_MODE, 1);
    ints(GL_MODELVIEW_STACK_DEPTH, 1);
    ints(GL_PROJECTION_STACK_DEPTH, 1);
    floats(GL_MODELVIEW_MATRIX, 16);
    floats(GL_PROJECTION_MATRIX, 16);
    // The texture matrix, the 2D binding and the texture environment belong to the active texture
    // unit, which is recorded a few values further on.
    floats(GL_TEXTURE_MATRIX, 16);
    ints(GL_VIEWPORT, 4);
    ints(GL_SCISSOR_BOX, 4);
    ints(GL_TEXTURE_BINDING_2D, 1);
    ints(GL_ACTIVE_TEXTURE, 1);
    ints(GL_BLEND_SRC_RGB, 1);
    ints(GL_BLEND_DST_RGB, 1);
    ints(GL_BLEND_SRC_ALPHA, 1);
    ints(GL_BLEND_DST_ALPHA, 1);
    ints(GL_BLEND_EQUATION_RGB, 1);
    ints(GL_BLEND_EQUATION_ALPHA, 1);
    floats(GL_BLEND_COLOR, 4);
    ints(GL_FOG_MODE, 1);
    floats(GL_FOG_DENSITY, 1);
    floats(GL_FOG_START, 1);
    floats(GL_FOG_END, 1);
    floats(GL_FOG_COLOR, 4);
    ints(GL_FOG_HINT, 1);
    ints(GL_PERSPECTIVE_CORRECTION_HINT, 1);
    ints(GL_POINT_SMOOTH_HINT, 1);
    ints(GL_LINE_SMOOTH_HINT, 1);
    ints(GL_POLYGON_SMOOTH_HINT, 1);
    floats(GL_COLOR_CLEAR_VALUE, 4);
    floats(GL_DEPTH_CLEAR_VALUE, 1);
    ints(GL_DEPTH_FUNC, 1);
    ints(GL_DEPTH_WRITEMASK, 1);
    ints(GL_COLOR_WRITEMASK, 4);
    floats(GL_DEPTH_RANGE, 2);
    ints(GL_CULL_FACE_MODE, 1);
    ints(GL_FRONT_FACE, 1);
    ints(GL_SHADE_MODEL, 1);
    ints(GL_POLYGON_MODE, 2);
    floats(GL_POLYGON_OFFSET_FACTOR, 1);
    floats(GL_POLYGON_OFFSET_UNITS, 1);
    ints(GL_ALPHA_TEST_FUNC, 1);
    floats(GL_ALPHA_TEST_REF, 1);
    ints(GL_LOGIC_OP_MODE, 1);
    floats(GL_POINT_SIZE, 1);
    floats(GL_LINE_WIDTH, 1);
    ints(GL_CURRENT_PROGRAM, 1);
    ints(GL_COLOR_MATERIAL_FACE, 1);
    ints(GL_COLOR_MATERIAL_PARAMETER, 1);
    ints(GL_LIGHT_MODEL_TWO_SIDE, 1);
    ints(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    ints(GL_LIGHT_MODEL_COLOR_CONTROL, 1);
    floats(GL_LIGHT_MODEL_AMBIENT, 4);
    {
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        s.push_back(static_cast<float>(env));
        GLfloat colour[4] = {};
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
        s.insert(s.end(), colour, colour + 4);
    }
    for (const Cap c : kHeldCaps) on(static_cast<GLenum>(c));
    for (const GLenum c : {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_POLYGON_OFFSET_FILL,
                           GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_NORMALIZE, GL_RESCALE_NORMAL,
                           GL_COLOR_LOGIC_OP, GL_DITHER, GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                           GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
                           GL_LINE_STIPPLE, GL_POLYGON_STIPPLE, GL_MULTISAMPLE, GL_SAMPLE_ALPHA_TO_COVERAGE,
                           GL_COLOR_SUM, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3,
                           GL_CLIP_PLANE4, GL_CLIP_PLANE5})
        on(c);
    // The flag is tested first because asking about a cap the driver lacks raises a GL error.
    // Without it a 0 still fills the slot, whereas the two program flags below are left out
    // altogether.
    const bool depthClamp = depthClampExt && glIsEnabled(GL_DEPTH_CLAMP);
    s.push_back(depthClamp ? 1.0f : 0.0f);
    if (programsExt) {
        on(GL_VERTEX_PROGRAM_ARB);
        on(GL_FRAGMENT_PROGRAM_ARB);
    }
    for (int i = 0; i < 8; ++i) {
        const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
        on(light);
        // s.back() is the flag just pushed. Light 0 is recorded even when off; any other light
        // that is off leaves only its 0, while one that is on leaves 25 floats: the flag, four
        // parameters of 4, a direction of 3 and five single values. The flag comes before the
        // values, so readings with different lights on already differ there, before their layouts
        // part.
        if (i > 0 && s.back() == 0) continue;
        for (const GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION}) {
            GLfloat v[4] = {};
            glGetLightfv(light, p, v);
            s.insert(s.end(), v, v + (p == GL_SPOT_DIRECTION ? 3 : 4));
        }
        for (const GLenum p : {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                               GL_QUADRATIC_ATTENUATION}) {
            GLfloat v = 0;
            glGetLightfv(light, p, &v);
            s.push_back(v);
        }
    }
    return depthClamp;
}

}  // namespace ts::damage
