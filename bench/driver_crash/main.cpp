// driver-setup-cull [OFFSETS] [points|lines] [textured|plain]: the driver's
// crash that the seam fuzz meets, in a fresh process (run under Xvfb:
// scripts/virtual-x build/bench/driver-setup-cull). Draws a triangle under
// each of OFFSETS distinct depth offsets (default 63), each a setup of
// primitives of its own in llvmpipe, then one smoothed point (or line), whose
// setup is the 65th: llvmpipe throws setups away, finishing what it holds from
// within the point's setup, and on Mesa 22.3 the point's triangles are then
// set up with no fragment program (a NULL dereference). Prints what it drew;
// "drawn" at the end when the driver survived.

#include <QGuiApplication>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/qt/offscreen_gl.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int offsets = argc > 1 ? std::atoi(argv[1]) : 63;
    const bool lines = argc > 2 && std::strcmp(argv[2], "lines") == 0;
    const bool textured = !(argc > 3 && std::strcmp(argv[3], "plain") == 0);
    ts::offscreen::Context context;
    if (!context.Create()) {
        std::fprintf(stderr, "driver-setup-cull: no OpenGL context\n");
        return 1;
    }
    const auto fbo = ts::offscreen::Framebuffer(256, 192);
    std::printf("%s: %d triangles under distinct depth offsets, then a smoothed %s%s\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), offsets, lines ? "line" : "point",
                textured ? ", textured" : "");
    std::fflush(stdout);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    unsigned char image[8 * 8 * 4];
    for (size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<unsigned char>(i * 37);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (textured) glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    for (int k = 1; k <= offsets; ++k) {
        glPolygonOffset(0, static_cast<float>(k));
        glBegin(GL_TRIANGLES);
        glTexCoord2f(0, 0);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0, 0.5f, 0);
        glEnd();
    }
    glEnable(lines ? GL_LINE_SMOOTH : GL_POINT_SMOOTH);
    glPointSize(20);
    glBegin(lines ? GL_LINES : GL_POINTS);
    glTexCoord2f(0.5f, 0.5f);
    glVertex3f(0.1f, 0.1f, 0);
    if (lines) glVertex3f(0.6f, 0.3f, 0);
    glEnd();
    glFinish();
    std::printf("drawn\n");
    return 0;
}
