// Hidden copies and repeated quads: the rules that leave out a quad or
// triangle drawing again, bit for bit, where one was drawn before it, with the
// depth test rejecting equal depths. Also the view-volume test, applied in the
// same pass over each block as it arrives (clip_classes.cpp).
//
// Reads: the block's corner positions, the earlier quads of the held batch,
// face culling as each is drawn, the view (for the view-volume test), and
// whether the depth test rejects equal depths and polygons are filled with no
// polygon offset (context_facts.h and the held-back depth-test state).
//
// Hidden copies rest on GL's own invariance rules and run on every driver;
// repeated quads rest on how Mesa transforms vertices (below) and run on
// llvmpipe only.
//
// In each drawing state the first copy, the first repeat and the first
// primitive outside the view are drawn all the same (OneOfEach; why:
// BatchingGl::SyncForState). Each draws nothing, by the proofs below and
// the view-volume test's.
//
#include "render/gl/repeated_quads.h"

#include <cstring>

#include "render/gl/clip_classes.h"

namespace ts::batching {

// Hidden copies. Let B be a quad (or triangle) of a block and C the group
// right after it in the same block, with the same corner positions bit for
// bit, in the same order. Then C changes no pixel and no depth value:
// - Both are drawn in the same state: nothing but current values (normal,
//   texture coordinate, colour) can change inside a block, and OpenGL's
//   invariance rules make the window coordinates x, y and z of the fragments
//   generated invariant with respect to current values. Equal positions in
//   the same order also cut a quad into the same two triangles, are clipped
//   alike and face the same way, so C is culled exactly when B is and
//   generates exactly B's fragments, each with B's depth.
// - With the depth test on, the depth function GL_LESS, depth writes on and
//   no alpha or stencil test or shader program that could keep one of B's
//   fragments from the depth buffer: where B's fragment passed, B wrote its
//   depth d, and C's fragment there has depth d, which is not less; where B's
//   fragment failed, the stored depth was already at most d and stays so. So
//   every fragment of C fails the depth test and C writes nothing; blending,
//   fog and textures never see it.
// Only without a polygon offset (ContextFacts::depthOffset): the invariance
// holds there too, but on llvmpipe the depths under an offset were seen to
// depend on earlier draws that produced no fragment (the seam fuzz), so a
// copy left out moved the depths of later primitives.
// The comparison is with the group before it in the input, whether that
// group was kept or not (a group left out as a copy or outside the view
// generates no fragment either, and its copy neither).
// Leaving C out moves no pixel of any other primitive either: see "Clip
// classes" in clip_classes.cpp.
//
// Repeated quads. A quad R of the held batch with the corner positions of an
// earlier quad Q of the same batch, bit for bit and in the same order,
// changes no pixel and no depth value either, though other state (the bound
// texture, blending, the current values) may differ between them:
// - Within a held batch the matrices and the viewport stay as they are: every
//   matrix or viewport call, and every clear, draws the held batch first.
// - Mesa transforms the position of every vertex of its fixed-function
//   vertex programs by the same code, whatever the texture, blending or
//   lighting state, so R's corners get Q's window coordinates and depths bit
//   for bit. Being equal, they have the same clip class and are drawn the
//   same way (see "Clip classes" in clip_classes.cpp), cut into the same
//   two triangles, facing the same way: R generates exactly Q's fragments,
//   each with Q's depth.
//   (OpenGL's own invariance rules promise this only across changes of
//   current values; tests/render/qt/same_picture_test.cpp holds the driver to
//   it.)
// - The depth test is on for both, with GL_LESS and writes on. If face
//   culling leaves Q out, it leaves R out too, as long as culling is on for R
//   or off for Q (it is never switched between Q and R otherwise).
// - Then, as for hidden copies, R's fragments fail where Q's were drawn.
//   Where Q is itself left out, its fragments change nothing: it is a copy
//   or repeat of an earlier quad (so R is one of that), outside the view (so
//   is R), or one of the triangles the covered and occluded rules below leave
//   out; those rules judge the records that remain, R no longer among them,
//   so leaving Q out then keeps the picture of the batch without R, which is
//   the batch's.
// This is the scene's near-water surface over dry terrain, drawn after the
// terrain with another texture. The table holds the batch's quads that
// passed the view test, up to half its slots; a quad it cannot note is drawn.
//
// Left out of the rules, as no proof of the same picture holds for them:
// - Water below the terrain (corners under, not on it): different vertices
//   give depths with no exact order at a pixel, and from an eye under the
//   ground the terrain is culled while the water above the eye is not.
// Terrain under the selection frame and polygons behind nearer ones are left
// out by proofs over the whole batch's geometry instead: covered_rule.cpp
// and occluded_rule.cpp.
namespace {

// Whether the primitive of `kind` is the first of its kind in the drawing
// state, and so is drawn all the same.
bool DrawnOnce(const RepeatedQuads::Switches& on, bool OneOfEach::*kind, Stats& stats) {
    if (on.once == nullptr || !(on.once->*kind)) return false;
    on.once->*kind = false;
    ++stats.primitivesKept;
    return true;
}

}  // namespace

size_t RepeatedQuads::LeaveOut(HeldBatch& b, const ViewState& viewState, size_t start, size_t group,
                               const Switches& on, Stats& stats) {
    const bool copies = on.copies;
    const bool view = on.viewVolume;
    const bool repeats = on.repeats && group == 4;
    const int8_t cull = on.cull;
    if (!copies && !view) return (b.verts.size() - start) / group;
    float before[4][3];  // corner positions of the previous input group
    bool haveBefore = false;
    size_t out = start;
    for (size_t in = start; in + group <= b.verts.size(); in += group) {
        const Vertex* v = &b.verts[in];
        bool same = haveBefore;
        for (size_t k = 0; k < group && same; ++k)
            same = std::memcmp(before[k], v[k].p, sizeof before[k]) == 0;
        if (copies) {
            for (size_t k = 0; k < group; ++k) std::memcpy(before[k], v[k].p, sizeof before[k]);
            haveBefore = true;
        }
        // A primitive that would be left out is drawn all the same where it
        // is the first of its kind in the drawing state.
        bool once = false;
        if (same) {
            once = DrawnOnce(on, &OneOfEach::copy, stats);
            if (!once) {
                ++stats.primitivesHidden;
                continue;
            }
        } else if (view && OutsideView(viewState, v, group)) {
            once = DrawnOnce(on, &OneOfEach::outside, stats);
            if (!once) {
                ++stats.primitivesCulled;
                continue;
            }
        }
        if (out != in) std::memmove(&b.verts[out], v, group * sizeof(Vertex));
        if (repeats && !once && RepeatsEarlierQuad(b, out, cull) && !DrawnOnce(on, &OneOfEach::repeat, stats)) {
            ++stats.quadsRepeated;
            continue;
        }
        out += group;
    }
    b.verts.resize(out);
    return out - start;
}

// Whether the quad at b.verts[at] repeats an earlier quad of the batch (see
// "Repeated quads"); if not, notes it for the quads after it.
bool RepeatedQuads::RepeatsEarlierQuad(const HeldBatch& b, size_t at, int8_t cull) {
    const Vertex* v = &b.verts[at];
    uint32_t hash = 0x811C9DC5u;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v[k].p[c], sizeof bits);
            hash = (hash ^ bits) * 0x9E3779B1u;
            hash ^= hash >> 15;
        }
    const size_t mask = kSlots - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        QuadSlot& q = slots_[slot];
        if (q.generation != generation_) {
            // Not in the table: note it, while the table has room.
            if (noted_ < kSlots / 2) {
                q = {generation_, static_cast<uint32_t>(at), cull};
                ++noted_;
            }
            return false;
        }
        const Vertex* e = &b.verts[q.vertex];
        bool same = true;
        for (int k = 0; k < 4 && same; ++k) same = std::memcmp(e[k].p, v[k].p, sizeof v[k].p) == 0;
        if (same) return q.cull == 0 || cull == 1 || q.cull == cull;
    }
}

void RepeatedQuads::NextBatch() {
    // The quads noted in this batch are forgotten.
    if (++generation_ == 0) {  // after 2^32 batches: every slot empty again
        for (QuadSlot& q : slots_) q.generation = 0;
        generation_ = 1;
    }
    noted_ = 0;
}

}  // namespace ts::batching
