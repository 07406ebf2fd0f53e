#include "render/gl/batching_gl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace ts {

using batching::kClassAny;
using batching::kClassInside;
using batching::kClassOutside;
using batching::kClassUnsure;
using batching::kUnknown;

namespace {

// TS_SINK_RULES: the rules named, or `all` when unset or unknown.
unsigned RulesFromEnvironment() {
    const char* names = std::getenv("TS_SINK_RULES");
    if (names == nullptr) return BatchingGl::kAllRules;
    static constexpr struct {
        const char* name;
        unsigned rule;
    } kNames[] = {{"view-volume", BatchingGl::kViewVolume}, {"hidden-copies", BatchingGl::kHiddenCopies},
                  {"covered", BatchingGl::kCovered},         {"opaque-unblended", BatchingGl::kOpaqueUnblended},
                  {"occluded", BatchingGl::kOccluded},       {"one-per-draw", BatchingGl::kOnePerDraw},
                  {"damage", BatchingGl::kDamage},
                  {"none", 0},                               {"all", BatchingGl::kAllRules}};
    unsigned rules = 0;
    const std::string list(names);
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, end - at);
        bool known = false;
        for (const auto& n : kNames)
            if (name == n.name) {
                rules |= n.rule;
                known = true;
            }
        if (!known) return BatchingGl::kAllRules;
        at = end + 1;
    }
    return rules;
}

BatchingGl::Policy PolicyFromEnvironment() {
    const char* p = std::getenv("TS_SINK_POLICY");
    return p != nullptr && std::strcmp(p, "every-frame") == 0 ? BatchingGl::Policy::kEveryFrame
                                                              : BatchingGl::Policy::kWhereItPays;
}

}  // namespace

BatchingGl::BatchingGl() : BatchingGl(RulesFromEnvironment(), PolicyFromEnvironment()) {}

BatchingGl::BatchingGl(unsigned rules, Policy policy)
    : rules_(rules),
      repeats_((rules & kHiddenCopies) != 0),
      policy_(policy == Policy::kWhereItPays) {
    batch_.verts.reserve(1u << 16);
    corners_.reserve(1u << 16);
    batch_.index.reserve(1u << 17);
    batch_.groupOf.reserve(1u << 17);
    batch_.groups.reserve(1u << 15);
    batch_.records.reserve(1u << 10);
    batch_.tiles.reserve(1u << 10);
    scratch_.reserve(64);
    ForgetState();
}

unsigned BatchingGl::RulesRunning() const {
    if (!facts_.driverKnown || facts_.llvmpipe) return rules_;
    // Where llvmpipe's facts do not hold: GL's clipping and its invariance
    // under changes of current values alone.
    // The kept back buffer is a fact of both of Mesa's software drivers.
    return rules_ & (kViewVolume | kHiddenCopies | kOnePerDraw | (facts_.drawModule ? kDamage : 0));
}

void BatchingGl::ForgetState() {
    held_.Forget();
    once_ = {};
    facts_.ForgetFrame();
    viewCaught_ = false;
}

// A batch opens: its view, and the frame's facts at its first batch, are
// read from the context, once.
void BatchingGl::OpenBatch() {
    facts_.ReadFrame();
    view_ = batching::CaptureView();
    viewCaught_ = true;
}

// ---- Intake: blocks of vertices into the held batch ---------------------------

void BatchingGl::Begin(Prim prim) {
    if (!viewCaught_) OpenBatch();
    inBlock_ = true;
    blockPrim_ = prim;
    blockStart_ = batch_.verts.size();
}

void BatchingGl::Normal3f(float x, float y, float z) {
    normal_[0] = x;
    normal_[1] = y;
    normal_[2] = z;
}

void BatchingGl::TexCoord2f(float s, float t) {
    texCoord_[0] = s;
    texCoord_[1] = t;
}

void BatchingGl::Color3f(float r, float g, float b) {
    colour_[0] = r;
    colour_[1] = g;
    colour_[2] = b;
}

void BatchingGl::Vertex3f(float x, float y, float z) {
    if (!inBlock_) return;  // the driver ignores a vertex outside a block too
    batch_.verts.push_back({{x, y, z},
                            {normal_[0], normal_[1], normal_[2]},
                            {texCoord_[0], texCoord_[1]},
                            {colour_[0], colour_[1], colour_[2]}});
}

void BatchingGl::AddVertices(const Vertex* v, size_t n) {
    if (n == 0) return;
    const Vertex& last = v[n - 1];
    std::memcpy(normal_, last.n, sizeof normal_);
    std::memcpy(texCoord_, last.t, sizeof texCoord_);
    std::memcpy(colour_, last.c, sizeof colour_);
    if (inBlock_) batch_.verts.insert(batch_.verts.end(), v, v + n);
}

void BatchingGl::End() {
    if (!inBlock_) return;
    // A block cut by a call that is not a vertex call continues in a batch
    // of its own.
    if (!viewCaught_) OpenBatch();
    inBlock_ = false;
    const size_t start = blockStart_;
    size_t n = batch_.verts.size() - start;
    uint32_t mode = 0;
    size_t fan = 0;  // a polygon's triangles, before any is left out
    // A new drawing state: the first primitive of each kind left out in it
    // is drawn all the same (see SyncForState).
    const bool newState = held_.dirty && held_.Differs();
    if (newState) once_ = {};
    switch (blockPrim_) {
        case Prim::Quads:
            mode = GL_QUADS;
            batch_.verts.resize(start + n - n % 4);
            LeaveOutInBlock(start, 4);
            break;
        case Prim::Triangles:
            mode = GL_TRIANGLES;
            batch_.verts.resize(start + n - n % 3);
            LeaveOutInBlock(start, 3);
            break;
        case Prim::Polygon:
            mode = GL_TRIANGLES;
            // As in LeaveOutInBlock: with other than plain fragments (a depth
            // offset) a polygon beyond a plane was seen to leave depths.
            if (Runs(kViewVolume) && facts_.plainFragments && n >= 3) {
                // A polygon wholly outside the view: all of its triangles are
                // (but for the first outside the view in the drawing state,
                // which LeaveOutInBlock draws all the same).
                if (!once_.outside && batching::OutsideView(view_, &batch_.verts[start], n)) {
                    stats_.primitivesCulled += n - 2;
                    batch_.verts.resize(start);
                    return;
                }
            }
            if (n == 4 && Runs(kCovered)) batching::CoveredRule::NoteTile(batch_, start, held_.CullFaceNow());
            fan = n >= 3 ? n - 2 : 0;
            // The driver cuts a polygon into the fan (v[i+1], v[i+2], v[0]).
            scratch_.assign(batch_.verts.begin() + static_cast<std::ptrdiff_t>(start), batch_.verts.end());
            batch_.verts.resize(start);
            for (size_t i = 0; n >= 3 && i + 2 < n; ++i) {
                batch_.verts.push_back(scratch_[i + 1]);
                batch_.verts.push_back(scratch_[i + 2]);
                batch_.verts.push_back(scratch_[0]);
            }
            LeaveOutInBlock(start, 3);
            break;
        case Prim::Points:
            mode = GL_POINTS;
            break;
        case Prim::Lines:
            mode = GL_LINES;
            batch_.verts.resize(start + n - n % 2);
            break;
        default:
            mode = static_cast<uint32_t>(blockPrim_);
            break;
    }
    n = batch_.verts.size() - start;
    if (n == 0) return;

    // Quads and polygons reach the driver as triangles, so that consecutive
    // blocks of all three kinds share draw calls.
    const bool mergeable = mode == GL_QUADS || mode == GL_TRIANGLES || mode == GL_POINTS ||
                           mode == GL_LINES;
    const uint32_t drawMode = mode == GL_QUADS ? GL_TRIANGLES : mode;
    // A new draw call for a new state or kind; this block starts it.
    if (newState || drawMode != batchMode_ || !mergeable) CloseRecord();
    if (newState || held_.dirty) held_.Apply();
    batchMode_ = drawMode;
    if (!mergeable) {
        for (size_t i = start; i < batch_.verts.size(); ++i) batch_.PushIndex(i, batching::kNoGroup);
        CloseRecord();
        return;
    }
    AddGroups(start, mode, fan);
}

// Adds the groups from `start` on, of a block of `mode`, to the batch as
// primitives the driver draws one by one (a quad as its two triangles), so
// that every driver draw call holds primitives of one clip class only (see
// ClipClass), and a primitive whose class is not certain, or every primitive
// with kOnePerDraw, in a draw call of its own. A polygon's triangles (there
// were `fanTriangles` of them before any was left out) are one group, each
// quad and each triangle of a block of triangles one of its own.
void BatchingGl::AddGroups(size_t start, uint32_t mode, size_t fanTriangles) {
    // A quad is cut as the driver's clipping stage cuts it, (0, 1, 3) and
    // (1, 2, 3); the driver's other path would cut it along the other
    // diagonal.
    static constexpr uint8_t kQuad[] = {0, 1, 3, 1, 2, 3};
    static constexpr uint8_t kIdentity[] = {0, 1, 2};
    const uint8_t* local = mode == GL_QUADS ? kQuad : kIdentity;
    const size_t group = mode == GL_QUADS ? 4 : mode == GL_TRIANGLES ? 3 : mode == GL_LINES ? 2 : 1;
    const size_t perPrim = mode == GL_QUADS ? 3 : group;
    const size_t prims = mode == GL_QUADS ? 2 : 1;
    const bool alone = (rules_ & kOnePerDraw) != 0;
    // Smoothed points and lines always take the draw module's stages that
    // smooth them, whatever shares their draw call.
    const bool smoothed = perPrim < 3 &&
                          held_.have.cap[batching::CapIndex(perPrim == 1 ? Cap::PointSmooth : Cap::LineSmooth)] == 1;
    const bool shapes = mode == GL_QUADS || mode == GL_TRIANGLES;
    uint32_t id = batching::kNoGroup;
    if (shapes && fanTriangles > 0) {
        id = static_cast<uint32_t>(batch_.groups.size());
        batch_.groups.push_back({static_cast<uint32_t>(fanTriangles), batching::kFanGroup});
    }
    // Each corner's clip class and clip coordinates, worked out once: a
    // corner of a quad serves both of its triangles.
    if (!alone) {
        corners_.resize(batch_.verts.size() - start);
        for (size_t k = start; k < batch_.verts.size(); ++k) corners_[k - start] = batching::CornerOf(view_, batch_.verts[k]);
    }
    size_t g = start;
    while (g < batch_.verts.size()) {
        if (shapes && fanTriangles == 0) {
            id = static_cast<uint32_t>(batch_.groups.size());
            batch_.groups.push_back({static_cast<uint32_t>(prims), mode == GL_QUADS ? batching::kQuadGroup : batching::kTriangleGroup});
        }
        for (size_t p = 0; p < prims; ++p) {
            const uint8_t* l = local + p * perPrim;
            const batching::Corner* corners = alone ? nullptr : &corners_[g - start];
            const int8_t cls =
                alone ? kClassUnsure : batching::PrimitiveClass(view_, facts_, corners, l, perPrim, smoothed);
            const bool fits = cls == kClassAny || batchClass_ == kClassAny || cls == batchClass_;
            if (!fits || cls == kClassUnsure || (p == 0 && mode == GL_QUADS && QuadCornerUnused(corners, cls))) {
                stats_.classCuts += batch_.index.size() > recordStart_ ? 1 : 0;
                CloseRecord();
            }
            for (size_t k = 0; k < perPrim; ++k) batch_.PushIndex(g + l[k], id);
            if (cls != kClassAny) batchClass_ = cls;
            if (cls == kClassUnsure) CloseRecord();
        }
        g += group;
    }
}


// Whether the quad's first triangle (0, 1, 3), of class `cls`, must start a
// draw call because of the corner it leaves unused. The draw module of
// Mesa's software drivers fetches, transforms and clip-tests every vertex
// from a call's lowest index to its highest when they are fewer than its
// indices (nearly always so for quads), used or not, and one vertex outside
// the view puts the whole call on the clipping path. Corner 2 belongs to the
// quad's other triangle alone; where it is not surely inside, that triangle
// goes into another call unless this one already takes the clipping path.
// So a call of kClassInside would hold corner 2 in its range and take the
// clipping path: the first triangle starts a call, whose range then ends
// before corner 2 or which takes the clipping path with the quad's other
// triangle, as kClassAny may. (The seam fuzz found a nearly edge-on triangle
// dropped so by the clipping path's culling stage.)
bool BatchingGl::QuadCornerUnused(const batching::Corner* corners, int8_t cls) const {
    if (corners == nullptr || !facts_.drawModule || corners[2].cls == kClassInside) return false;
    return (cls == kClassAny ? batchClass_ : cls) == kClassInside;
}

// What is left out of a block as it arrives: hidden copies, repeated quads
// and what lies outside the view volume (repeated_quads.cpp).
void BatchingGl::LeaveOutInBlock(size_t start, size_t group) {
    batching::RepeatedQuads::Switches on{};
    // Only filled: a polygon drawn as points or lines has the fragments of
    // points or lines, which the point size, line width and smoothing
    // change between a quad and its copy.
    // Nor under a polygon offset: there llvmpipe's depths were seen to
    // depend on earlier draws that produced no fragment (the seam fuzz), so
    // a copy left out moved the depths of what followed.
    on.copies = Runs(kHiddenCopies) && facts_.polygonsFilled && !facts_.depthOffset && DepthRejectsEqual();
    // With a depth offset (or other than plain fragments) a triangle just
    // beyond the near or far plane was seen to leave depths on llvmpipe:
    // there nothing is left out by the view volume.
    on.viewVolume = Runs(kViewVolume) && facts_.plainFragments;
    on.repeats = on.copies && facts_.llvmpipe;
    on.cull = on.repeats && group == 4 ? held_.CullFaceNow() : kUnknown;
    on.once = &once_;
    repeats_.LeaveOut(batch_, view_, start, group, on, stats_);
}

// Draws what is held: the rules leave out what the whole batch's geometry
// shows to change no pixel, then every record goes to the driver in order,
// each in its own state. A rule that fails (its helper thread's job threw,
// memory ran out) fails the paint: what is held is dropped, the sink forgets
// what it knew of the context, and the error goes on to the caller.
void BatchingGl::DrawHeldBatch() {
    CloseRecord();
    if (!batch_.records.empty()) {
        bool unblend = false;
        try {
            bool opaque = false;
            if (Runs(kCovered | kOpaqueUnblended | kOccluded)) {
                held_.ResolveFromContext(batch_, facts_.blendSeparate);
                opaque = batching::TrianglesOpaque(batch_, facts_, held_.texEnvMode);
            }
            if (opaque && Runs(kCovered) && !batch_.tiles.empty() &&
                batching::OpaqueOverDepth(batch_, facts_, false))
                covered_.LeaveOut(batch_, view_, stats_);
            if (opaque && Runs(kOccluded) && !occludedRests_ &&
                batching::OccludedRule::Applies(batch_, view_, facts_))
                occluded_.Run(batch_, view_, facts_, policy_, stats_);
            unblend = opaque && Runs(kOpaqueUnblended);
        } catch (...) {
            ClearHeld();
            ForgetState();
            throw;
        }
        Drawing();
        draw_.Draw(batch_, unblend, facts_, held_, stats_);
    }
    ClearHeld();
}

void BatchingGl::ClearHeld() {
    batch_.records.clear();
    batch_.boxes.clear();
    batch_.tiles.clear();
    repeats_.NextBatch();
    batch_.index.clear();
    batch_.groupOf.clear();
    batch_.groups.clear();
    recordStart_ = 0;
    batchClass_ = kClassAny;
    // An open block (a call that is not a vertex call inside Begin/End)
    // moves to the front, into the next batch.
    const size_t keep = inBlock_ ? blockStart_ : batch_.verts.size();
    const size_t rest = batch_.verts.size() - keep;
    if (rest > 0 && keep > 0) std::memmove(batch_.verts.data(), batch_.verts.data() + keep, rest * sizeof(Vertex));
    batch_.verts.resize(rest);
    blockStart_ = 0;
    viewCaught_ = false;
}

// Whether a fragment whose depth equals the stored depth fails the depth test
// and nothing but the depth test decides what reaches the depth buffer. The
// depth test's enable goes through the seam; the rest cannot be changed
// through it and is read from the context once per frame.
bool BatchingGl::DepthRejectsEqual() {
    const int i = batching::CapIndex(Cap::DepthTest);
    if (held_.want.cap[i] == 0 || !facts_.depthFixed) return false;
    if (held_.want.cap[i] == kUnknown && held_.gl.cap[i] == kUnknown) {
        // Not set through the seam this frame: as the context has it.
        held_.gl.cap[i] = held_.have.cap[i] = held_.want.cap[i] = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
    }
    return held_.want.cap[i] == 1;
}


// Ends the open record: the primitives added since it began become one
// driver draw call in the state the records have reached.
void BatchingGl::CloseRecord() {
    if (batch_.index.size() > recordStart_) {
        batch_.records.push_back({batchMode_, recordStart_, batch_.index.size() - recordStart_, held_.have});
        recordStart_ = batch_.index.size();
    }
    batchClass_ = kClassAny;
}


// Sync before a call that changes the drawing state in the driver (not the
// matrices or the viewport): after it the driver is again to draw one
// primitive of each kind the rules leave out as blocks arrive (outside the
// view, hidden copies, repeated quads), and so is after a change of the
// held-back state (End, Sync): the first of each kind in a state is drawn
// all the same. It produces no fragment, or only fragments the depth
// test rejects, so it draws nothing; but Mesa's drivers remember what they
// drew, and later frames came out otherwise where a state had none of them
// drawn (the seam fuzz):
// - llvmpipe's depths under a depth offset set later on the context, most
//   after frames drawn with point or line smoothing on (which send every
//   triangle through the draw module's stages);
// - the material colour material leaves, which Mesa takes from the colour
//   (and from material values set before it) only where a draw flushes them;
// - softpipe's texels after a texture's image was replaced.
// The cost is a few primitives a frame (Stats::primitivesKept).
void BatchingGl::SyncForState() {
    Sync();
    once_ = {};
}

void BatchingGl::Sync() {
    DrawHeldBatch();
    if (held_.dirty) {
        if (held_.Differs()) once_ = {};  // a new drawing state, as in End
        held_.Apply();
    }
    held_.Send(held_.have);
}

// A cap the sink does not hold back goes to the driver at once, after what
// is held; it may be one the rules read from the context (the scissor test,
// a polygon offset, the alpha test), so the frame's facts are read again.
void BatchingGl::Enable(Cap cap) {
    const int i = batching::CapIndex(cap);
    if (i < 0) {
        SyncForState();
        Drawing();
        glEnable(static_cast<GLenum>(cap));
        facts_.ForgetFrame();
        return;
    }
    held_.want.cap[i] = 1;
    held_.dirty = held_.dirty || held_.have.cap[i] != 1;
}

void BatchingGl::Disable(Cap cap) {
    const int i = batching::CapIndex(cap);
    if (i < 0) {
        SyncForState();
        Drawing();
        glDisable(static_cast<GLenum>(cap));
        facts_.ForgetFrame();
        return;
    }
    if (cap == Cap::ColorMaterial && ColorMaterialMayBeOn()) {
        MaterialFromColour();
        return;
    }
    held_.want.cap[i] = 0;
    held_.dirty = held_.dirty || held_.have.cap[i] != 0;
}

// Whether colour material may be on as the stream has it now: asked for,
// held, or as the context had it.
bool BatchingGl::ColorMaterialMayBeOn() const {
    const int i = batching::CapIndex(Cap::ColorMaterial);
    return held_.want.cap[i] != kUnknown ? held_.want.cap[i] != 0 : held_.have.cap[i] != 0;
}

// Colour material switched off. While it is on, GL keeps the tracked
// material equal to the current colour, and switching it off leaves the
// material that colour. Mesa takes the current colour into the material
// only where it flushes immediate-mode current values (vbo_exec's copy to
// current, and glDisable(GL_COLOR_MATERIAL) flushes them first); array draws
// read the colour array but never write the material. So after the sink's
// array draws the context's material would be that of the last colour Mesa
// flushed, not the one immediate mode leaves. Here what is held is drawn,
// the colour immediate mode has now is made current, and colour material
// goes off in the driver at once, which takes that colour into the
// material, as immediate mode does.
void BatchingGl::MaterialFromColour() {
    SyncForState();
    glColor3f(colour_[0], colour_[1], colour_[2]);
    glDisable(GL_COLOR_MATERIAL);
    const int i = batching::CapIndex(Cap::ColorMaterial);
    held_.want.cap[i] = held_.have.cap[i] = held_.gl.cap[i] = 0;
}

void BatchingGl::BindTexture(uint32_t name) {
    held_.want.texture = name;
    held_.dirty = held_.dirty || held_.have.texture != static_cast<int64_t>(name);
}

void BatchingGl::PointSize(float size) {
    if (!(size > 0)) {  // not a size the driver takes: let it report the error
        SyncForState();
        glPointSize(size);
        held_.want.pointSize = held_.have.pointSize = held_.gl.pointSize = -1;
        return;
    }
    held_.want.pointSize = size;
    held_.dirty = held_.dirty || held_.have.pointSize != size;
}

void BatchingGl::BlendFunc(uint32_t src, uint32_t dst) {
    // Held back like the caps when both are factors that every version of
    // the driver takes on either side; anything else goes at once, so that
    // the driver reports what it refuses.
    const auto factor = [](uint32_t f) {
        return f == GL_ZERO || f == GL_ONE || f == GL_SRC_ALPHA || f == GL_ONE_MINUS_SRC_ALPHA ||
               f == GL_DST_ALPHA || f == GL_ONE_MINUS_DST_ALPHA;
    };
    if (!factor(src) || !factor(dst)) {
        SyncForState();
        glBlendFunc(src, dst);
        for (batching::State* s : {&held_.want, &held_.have, &held_.gl})
            s->blend[0] = s->blend[1] = batching::kUnknownFactor;
        return;
    }
    held_.want.blend[0] = src;
    held_.want.blend[1] = dst;
    held_.dirty = held_.dirty || held_.have.blend[0] != src || held_.have.blend[1] != dst;
}

// ---- Calls sent at once, after what is held ----------------------------------

void BatchingGl::TexEnvMode(uint32_t mode) {
    SyncForState();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
    held_.texEnvMode = mode == GL_DECAL || mode == GL_MODULATE || mode == GL_REPLACE || mode == GL_BLEND ||
                          mode == GL_ADD
                      ? static_cast<int32_t>(mode)
                      : 0;
}
void BatchingGl::Fogi(uint32_t pname, int32_t value) {
    SyncForState();
    glFogi(pname, value);
}
void BatchingGl::Fogf(uint32_t pname, float value) {
    SyncForState();
    glFogf(pname, value);
}
void BatchingGl::Fogfv(uint32_t pname, const float* values) {
    SyncForState();
    glFogfv(pname, values);
}
void BatchingGl::Hint(uint32_t target, uint32_t mode) {
    SyncForState();
    glHint(target, mode);
}
void BatchingGl::ClearColor(float r, float g, float b, float a) {
    Drawing();
    glClearColor(r, g, b, a);
}
void BatchingGl::Clear(uint32_t mask) {
    Sync();
    // Two clears in a row, nothing between them, write what one clear of
    // both buffers writes.
    heldClear_ |= mask;
    if (!before_) Drawing();
}

// A withdrawn `before` leaves the clears held to the next point that sends them.
void BatchingGl::BeforeDrawing(std::function<void()> before) { before_ = std::move(before); }

void BatchingGl::Drawing() {
    if (before_) std::exchange(before_, nullptr)();
    if (heldClear_ != 0) glClear(std::exchange(heldClear_, 0u));
}
uint32_t BatchingGl::GenTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
void BatchingGl::TexParameteri(uint32_t pname, int32_t value) {
    SyncForState();
    glTexParameteri(GL_TEXTURE_2D, pname, value);
}
void BatchingGl::TexImage2D(int32_t n, const uint8_t* rgba) {
    SyncForState();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void BatchingGl::MatrixMode(ts::MatrixMode mode) {
    Sync();
    glMatrixMode(static_cast<GLenum>(mode));
}
void BatchingGl::LoadIdentity() {
    Sync();
    glLoadIdentity();
}
void BatchingGl::PushMatrix() {
    Sync();
    glPushMatrix();
}
void BatchingGl::PopMatrix() {
    Sync();
    glPopMatrix();
}
void BatchingGl::Rotatef(float angle, float x, float y, float z) {
    Sync();
    glRotatef(angle, x, y, z);
}
void BatchingGl::Frustum(double left, double right, double bottom, double top, double zNear,
                         double zFar) {
    Sync();
    glFrustum(left, right, bottom, top, zNear, zFar);
}
void BatchingGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Sync();
    glViewport(x, y, width, height);
}


void BatchingGl::Flush() {
    if (inBlock_) End();  // a block left open is ended first
    Sync();
    Drawing();
    draw_.ArraysOff();
    // The arrays leave the current attributes undefined: set them to what
    // immediate mode would have left.
    glNormal3f(normal_[0], normal_[1], normal_[2]);
    glTexCoord2f(texCoord_[0], texCoord_[1]);
    glColor3f(colour_[0], colour_[1], colour_[2]);
    // With colour material on, that colour is the material's at once in GL;
    // Mesa takes it only at its next flush of current values, and whether
    // colour material is still on then depends on the draw calls that
    // follow, so a frame whose primitives were all left out lit later frames
    // otherwise (seen on llvmpipe). Reading the colour back flushes it now,
    // whatever the sink draws.
    float current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    ForgetState();
}

}  // namespace ts
