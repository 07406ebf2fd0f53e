// Counts, from outside, the fragments of a program's paints that pass the
// depth test, and so are shaded: preloaded (LD_PRELOAD) beside the swap
// counter, it wraps every glDrawElements (the only draw call the batching
// sink makes) in a GL_SAMPLES_PASSED query, reads the queries back at each
// glXSwapBuffers, and every 100 swaps writes to the file named by
// TS_FRAGMENT_LOG (or to stderr) the fragments and draw calls per paint, in
// total and by the texture bound (0: texturing off). Reading the queries
// back waits for the rasteriser, so the program paints more slowly while it
// is counted: a measuring aid, not a benchmark. Used by
// bench/paints_per_second --fragments.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using DrawFn = void (*)(GLenum, GLsizei, GLenum, const void*);
using SwapFn = void (*)(Display*, GLXDrawable);
using BeginQueryFn = void (*)(GLenum, GLuint);
using EndQueryFn = void (*)(GLenum);
using GetQueryFn = void (*)(GLuint, GLenum, GLuint*);
using GenQueriesFn = void (*)(GLsizei, GLuint*);

DrawFn realDraw = nullptr;
SwapFn realSwap = nullptr;
BeginQueryFn beginQuery = nullptr;
EndQueryFn endQuery = nullptr;
GetQueryFn getQuery = nullptr;

constexpr int kQueries = 1 << 14;  // draw calls counted per paint; more are drawn uncounted
GLuint queries[kQueries];
int queryTexture[kQueries];
int used = 0;
bool ready = false;

constexpr int kTextures = 64;  // textures told apart; the rest count as the last
double fragments[kTextures], calls[kTextures];
long swaps = 0;

template <typename T>
T Resolve(const char* name) {
    return reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void Init() {
    realDraw = reinterpret_cast<DrawFn>(dlsym(RTLD_NEXT, "glDrawElements"));
    beginQuery = Resolve<BeginQueryFn>("glBeginQuery");
    endQuery = Resolve<EndQueryFn>("glEndQuery");
    getQuery = Resolve<GetQueryFn>("glGetQueryObjectuiv");
    const auto genQueries = Resolve<GenQueriesFn>("glGenQueries");
    if (beginQuery != nullptr && endQuery != nullptr && getQuery != nullptr && genQueries != nullptr) {
        genQueries(kQueries, queries);
        ready = true;
    }
}

void Report() {
    const char* path = std::getenv("TS_FRAGMENT_LOG");
    FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    FILE* to = out != nullptr ? out : stderr;
    double total = 0, totalCalls = 0;
    for (int t = 0; t < kTextures; ++t) {
        total += fragments[t];
        totalCalls += calls[t];
    }
    std::fprintf(to, "over %ld paints: %.0f fragments passed the depth test a paint, in %.1f draw calls\n",
                 swaps, total / 100, totalCalls / 100);
    for (int t = 0; t < kTextures; ++t) {
        if (calls[t] == 0) continue;
        std::fprintf(to, "  texture %2d: %9.0f fragments, %7.1f draw calls a paint\n", t, fragments[t] / 100,
                     calls[t] / 100);
        fragments[t] = calls[t] = 0;
    }
    if (out != nullptr) std::fclose(out);
}

}  // namespace

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (realDraw == nullptr) Init();
    const bool counted = ready && used < kQueries;
    if (counted) beginQuery(GL_SAMPLES_PASSED, queries[used]);
    realDraw(mode, count, type, indices);
    if (!counted) return;
    endQuery(GL_SAMPLES_PASSED);
    GLint texture = 0;
    if (glIsEnabled(GL_TEXTURE_2D)) glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    queryTexture[used++] = texture < 0 || texture >= kTextures ? kTextures - 1 : texture;
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    if (realSwap == nullptr) realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    for (int k = 0; k < used; ++k) {
        GLuint n = 0;
        getQuery(queries[k], GL_QUERY_RESULT, &n);
        fragments[queryTexture[k]] += n;
        calls[queryTexture[k]] += 1;
    }
    used = 0;
    if (++swaps % 100 == 0) Report();
    realSwap(dpy, drawable);
}
