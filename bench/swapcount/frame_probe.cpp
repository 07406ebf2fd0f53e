// What each presented frame shows, seen from outside: preloaded (LD_PRELOAD),
// it wraps glXSwapBuffers and, for every swap, reads nine rows of the back
// buffer just before it and writes to the file named by TS_PROBE_LOG a line
// "<CLOCK_MONOTONIC seconds after the swap> <hash> <hash> ...": a hash of
// each of 32 pieces of each row. Two frames that differ in most pieces
// differ in what the scene shows, not only in a flame. Used by
// bench/key_latency; the program is not changed and does not know.

#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "monotonic_seconds.h"
#include <vector>

namespace {

using SwapFn = void (*)(Display*, GLXDrawable);
using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using GetIntegervFn = void (*)(GLenum, GLint*);
using ReadBufferFn = void (*)(GLenum);
SwapFn realSwap = nullptr;
ReadPixelsFn readPixels = nullptr;
GetIntegervFn getIntegerv = nullptr;
ReadBufferFn readBuffer = nullptr;
FILE* out = nullptr;
std::vector<uint8_t> row;

constexpr int kRows = 9, kPieces = 32;

}  // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    if (realSwap == nullptr) {
        realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
        readPixels = reinterpret_cast<ReadPixelsFn>(dlsym(RTLD_DEFAULT, "glReadPixels"));
        getIntegerv = reinterpret_cast<GetIntegervFn>(dlsym(RTLD_DEFAULT, "glGetIntegerv"));
        readBuffer = reinterpret_cast<ReadBufferFn>(dlsym(RTLD_DEFAULT, "glReadBuffer"));
        const char* path = std::getenv("TS_PROBE_LOG");
        out = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (out == nullptr) out = stderr;
    }
    uint64_t hashes[kRows][kPieces] = {};
    GLint viewport[4] = {};
    getIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    if (width >= kPieces && height >= kRows + 1) {
        row.resize(static_cast<size_t>(width) * 4);
        // Rows of RGBA are whole words: the pack alignment never matters.
        GLint readWas = 0;
        getIntegerv(GL_READ_BUFFER, &readWas);
        readBuffer(GL_BACK);
        for (int r = 0; r < kRows; ++r) {
            const int y = height * (r + 1) / (kRows + 1);
            readPixels(0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            for (int x = 0; x < width; ++x) {
                uint64_t& h = hashes[r][x * kPieces / width];
                for (int c = 0; c < 3; ++c) h = (h ^ row[static_cast<size_t>(x) * 4 + c]) * 1099511628211ull;
            }
        }
        readBuffer(static_cast<GLenum>(readWas));
    }
    realSwap(dpy, drawable);
    std::fprintf(out, "%.6f", MonotonicSeconds());
    for (const auto& r : hashes)
        for (const uint64_t h : r) std::fprintf(out, " %llx", static_cast<unsigned long long>(h & 0xffffffffu));
    std::fputc('\n', out);
    std::fflush(out);
}
