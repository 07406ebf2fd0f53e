// Counts, from outside, the distinct GL states a program draws in:
// preloaded (LD_PRELOAD), it wraps every glDrawElements (the only draw call
// the window's sink makes), reads the state that chooses the driver's
// fragment program and its setup of primitives (texturing and its mode, fog
// and its mode, lighting, colour material, smoothing of points, lines and
// polygons, depth offsets on and their factor and units, polygon mode, shade
// model, two-sided lighting, blending, alpha and depth tests, culling) with
// the kind of primitive, and every 100 buffer swaps writes to the file named
// by TS_DRAW_STATE_LOG (or to stderr) how many distinct such states it has
// seen, how many of them draw smoothed points or lines, and each state.
// llvmpipe keeps 64 setups of primitives, one per fragment program and
// depth offset, and throws a quarter away when it needs a 65th: a program
// whose states stay well below that never makes it throw any away. Reading
// the state costs time at every draw call: a measuring aid, not a benchmark.
// Used by scripts/soak --draw-states.

#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

using DrawFn = void (*)(GLenum, GLsizei, GLenum, const void*);
using SwapFn = void (*)(Display*, GLXDrawable);

DrawFn realDraw = nullptr;
SwapFn realSwap = nullptr;
std::set<std::string> states;
long swaps = 0, draws = 0;

std::string StateOf(GLenum mode) {
    static constexpr GLenum kCaps[] = {GL_TEXTURE_2D, GL_FOG, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL,
                                       GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_FILL,
                                       GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_BLEND, GL_ALPHA_TEST,
                                       GL_DEPTH_TEST, GL_CULL_FACE};
    char text[512];
    int n = std::snprintf(text, sizeof text, "%s caps", mode == GL_POINTS ? "points"
                                                        : mode == GL_LINES || mode == GL_LINE_STRIP ? "lines"
                                                                                                    : "polygons");
    for (const GLenum cap : kCaps) n += std::snprintf(text + n, sizeof text - n, "%d", glIsEnabled(cap) ? 1 : 0);
    GLint env = 0, fog = 0, shade = 0, twoSide = 0, polygon[2] = {0, 0};
    GLfloat factor = 0, units = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    glGetIntegerv(GL_FOG_MODE, &fog);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    std::snprintf(text + n, sizeof text - n, " env %x fog %x shade %x two-sided %d polygon %x offset %g %g", env,
                  fog, shade, twoSide, polygon[0], factor, units);
    return text;
}

void Report() {
    const char* path = std::getenv("TS_DRAW_STATE_LOG");
    FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    FILE* to = out != nullptr ? out : stderr;
    long smoothed = 0;
    for (const std::string& s : states) {
        // caps: the sixth and seventh digits are point and line smoothing.
        const char* caps = std::strstr(s.c_str(), "caps") + 4;
        smoothed += (s.rfind("points", 0) == 0 && caps[5] == '1') || (s.rfind("lines", 0) == 0 && caps[6] == '1');
    }
    std::fprintf(to, "over %ld paints and %ld draw calls: %zu distinct draw states, %ld of them smoothed points or lines\n",
                 swaps, draws, states.size(), smoothed);
    for (const std::string& s : states) std::fprintf(to, "  %s\n", s.c_str());
    if (out != nullptr) std::fclose(out);
}

}  // namespace

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (realDraw == nullptr) realDraw = reinterpret_cast<DrawFn>(dlsym(RTLD_NEXT, "glDrawElements"));
    states.insert(StateOf(mode));
    ++draws;
    realDraw(mode, count, type, indices);
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    if (realSwap == nullptr) realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (++swaps % 100 == 0) Report();
    realSwap(dpy, drawable);
}
