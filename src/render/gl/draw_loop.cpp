// The draw loop: every held record, in order, in its own state, as one
// glDrawElements call from the interleaved client vertex arrays. A record with
// a box is drawn with the scissor test on in that box (the occluded rule's
// boxes); the scissor box the context had is put back after them.
//
// Blending off for opaque triangles: fragments of alpha 1 that blending
// (source alpha, one minus source alpha, with the equation GL_FUNC_ADD for
// colour and alpha, read from the context once a frame) would write as they
// are. llvmpipe's 8-bit arithmetic multiplies by 255/255 exactly, so blending
// off gives the same pixels without reading the framebuffer; the rule runs on
// llvmpipe only. The blend function is the record's own, as the seam asked
// for it or, where the frame did not set it, as the context has it; a context
// whose alpha factors differ from its colour factors (glBlendFuncSeparate)
// leaves the function not known, and such records keep their blending.
//
// Reads: the held batch, the held-back state it sends, and whether the
// batch's triangles are opaque (the caller's unblend).

#include "render/gl/draw_loop.h"

#include <GL/gl.h>

#include "render/gl/context_facts.h"

namespace ts::batching {

void DrawLoop::Draw(HeldBatch& b, bool unblend, const ContextFacts& facts, HeldState& held, Stats& stats) {
    bool scissor = false;
    GLint scissorWas[4] = {};  // put back after the boxes
    if (!b.boxes.empty()) glGetIntegerv(GL_SCISSOR_BOX, scissorWas);
    for (Record& r : b.records) {
        if (r.count == 0) continue;
        if ((r.box >= 0) != scissor) {
            scissor = r.box >= 0;
            if (scissor) {
                glEnable(GL_SCISSOR_TEST);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
        }
        if (scissor) {
            const Box& box = b.boxes[static_cast<size_t>(r.box)];
            glScissor(box.x, box.y, box.width, box.height);
        }
        if (unblend && r.mode == GL_TRIANGLES && BlendKeepsOpaque(r, facts) && r.state.cap[CapIndex(Cap::Blend)] != 0) {
            r.state.cap[CapIndex(Cap::Blend)] = 0;
            ++stats.callsUnblended;
        }
        held.Send(r.state);
        if (!arraysOn_) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            arraysOn_ = true;
            arraysAt_ = nullptr;
        }
        if (arraysAt_ != b.verts.data()) {
            const Vertex* v = b.verts.data();
            constexpr GLsizei stride = sizeof(Vertex);
            glVertexPointer(3, GL_FLOAT, stride, v->p);
            glNormalPointer(GL_FLOAT, stride, v->n);
            glTexCoordPointer(2, GL_FLOAT, stride, v->t);
            glColorPointer(3, GL_FLOAT, stride, v->c);
            arraysAt_ = v;
        }
        glDrawElements(r.mode, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT, &b.index[r.first]);
        ++stats.drawCalls;
        stats.verticesDrawn += r.count;
    }
    if (!b.boxes.empty()) {
        if (scissor) glDisable(GL_SCISSOR_TEST);
        glScissor(scissorWas[0], scissorWas[1], scissorWas[2], scissorWas[3]);
    }
}

void DrawLoop::ArraysOff() {
    if (!arraysOn_) return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    arraysOn_ = false;
}

}  // namespace ts::batching
