// Counts the buffer swaps of a program from outside: preloaded (LD_PRELOAD),
// it wraps glXSwapBuffers and writes to the file named by TS_SWAP_LOG (or to
// stderr), about once a second, a line "<seconds since the first swap>
// <swaps so far>". The program is not changed and does not know.
// Used by bench/paints_per_second.

#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "monotonic_seconds.h"

namespace {

using SwapFn = void (*)(Display*, GLXDrawable);
SwapFn realSwap = nullptr;
FILE* out = nullptr;
double start = 0, lastLine = 0;
long swaps = 0;

}  // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    if (realSwap == nullptr) {
        realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
        const char* path = std::getenv("TS_SWAP_LOG");
        out = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (out == nullptr) out = stderr;
        start = lastLine = MonotonicSeconds();
    }
    realSwap(dpy, drawable);
    ++swaps;
    const double t = MonotonicSeconds();
    if (t - lastLine >= 1.0) {
        std::fprintf(out, "%.3f %ld\n", t - start, swaps);
        std::fflush(out);
        lastLine = t;
    }
}
