// Every call stream the seam accepts paints, through the window's sink with
// every rule on, the picture of one driver draw call per primitive: seeded
// random streams (tests/render/qt/seam_stream.h) painted both ways into the
// same framebuffer, from the same context state, compared pixel for pixel
// (colour and depth) after every frame.
//
// A short run here; scripts/seam-fuzz runs a long one. A mismatch names its
// seed and the command that replays it:
//   TS_SEAM_FUZZ_SEED   first seed (default 1)
//   TS_SEAM_FUZZ_STREAMS  how many streams (default 400)
//   TS_SEAM_FUZZ_PRINT  set: print each stream's calls
//   TS_SEAM_FUZZ_RULES  the rules of the sink under test (BatchingGl's bits;
//                       default every rule), to find which rule a fault is in
//   TS_SEAM_FUZZ_SEAM_ONLY  set: each stream without its calls on the context
//                       outside the seam, to see whether a fault needs them
//   TS_SEAM_FUZZ_FRAME_STREAMS  how many streams of frames sharing most of
//                       their primitives (default 150), painted through the
//                       window's sink that draws only what changed

#include <gtest/gtest.h>

#include <QImage>

#include <GL/gl.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <execinfo.h>
#include <unistd.h>

#include "offscreen_gl.h"
#include "driver_rules.h"
#include "frame_streams.h"
#include "render/gl/batching_gl.h"
#include "render/gl/damage_rule.h"
#include "seam_stream.h"

namespace ts {
namespace {

constexpr int kWidth = 256, kHeight = 192;

// The stream being painted, for the crash report: a crash in the sink or the
// driver names its seed and replay too, with a backtrace.
volatile uint64_t g_seed = 0;
void ReportCrash(int sig) {
    char digits[24];
    int n = 0;
    for (uint64_t v = g_seed; n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    char line[160];
    size_t len = 0;
    const auto add = [&](const char* t, size_t k) {
        for (size_t i = 0; i < k && len < sizeof line; ++i) line[len++] = t[i];
    };
    static const char kHead[] = "\nseam fuzz: crashed in the stream of seed ";
    static const char kTail[] = "; replay: TS_SEAM_FUZZ_PRINT=1 scripts/seam-fuzz 1 ";
    add(kHead, sizeof kHead - 1);
    for (int i = n - 1; i >= 0; --i) add(&digits[i], 1);
    add(kTail, sizeof kTail - 1);
    for (int i = n - 1; i >= 0; --i) add(&digits[i], 1);
    add("\n", 1);
    (void)!write(2, line, len);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoll(v) > 0 ? static_cast<uint64_t>(std::atoll(v)) : otherwise;
}

// What the framebuffer holds after a frame: colours and depths.
struct Picture {
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> depth;
    bool OneColour() const {
        for (size_t i = 4; i < rgba.size(); i += 4)
            if (std::memcmp(&rgba[i], &rgba[0], 4) != 0) return false;
        return true;
    }
};

// The first frame where two paints of a stream differ (-1: none), with the
// pixels and depths that differ and the first of them, from the top left.
struct Mismatch {
    int frame = -1, colours = 0, depths = 0, x = -1, y = -1;
};
Mismatch FirstMismatch(const std::vector<Picture>& a, const std::vector<Picture>& b) {
    Mismatch m;
    for (size_t f = 0; f < a.size() && f < b.size() && m.frame < 0; ++f) {
        for (size_t i = 0; i < a[f].depth.size(); ++i) {
            const bool colour = std::memcmp(&a[f].rgba[4 * i], &b[f].rgba[4 * i], 4) != 0;
            const bool depth = a[f].depth[i] != b[f].depth[i];
            m.colours += colour;
            m.depths += depth;
            if ((colour || depth) && m.x < 0)
                m.x = static_cast<int>(i % kWidth), m.y = static_cast<int>(kHeight - 1 - i / kWidth);
        }
        if (m.colours > 0 || m.depths > 0) m.frame = static_cast<int>(f);
    }
    return m;
}

Picture Read() {
    Picture p;
    offscreen::ReadColoursAndDepths(kWidth, kHeight, p.rgba, p.depth);
    return p;
}

QImage ImageOf(const Picture& p) {
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(image.scanLine(kHeight - 1 - y), &p.rgba[size_t{4} * kWidth * y], size_t{4} * kWidth);
    return image;
}

class SeamFuzzTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = new offscreen::Context;
        ASSERT_TRUE(context_->Create()) << "no OpenGL context";
        fbo_ = offscreen::Framebuffer(kWidth, kHeight).release();
        glGenTextures(seam::kTextures, textures_);
        // Images with opaque and translucent texels, so that texturing both
        // keeps and breaks a fragment's full alpha.
        seam::Rng rng(12345);
        images_.resize(std::size(seam::kImageSizes));
        for (size_t k = 0; k < images_.size(); ++k) {
            const int n = seam::kImageSizes[k];
            images_[k].resize(size_t{4} * n * n);
            for (size_t i = 0; i < images_[k].size(); ++i)
                images_[k][i] = i % 4 == 3 ? (k == 1 && rng.Chance(30) ? static_cast<uint8_t>(rng.In(0, 254)) : 255)
                                           : static_cast<uint8_t>(rng.In(0, 255));
        }
    }
    static void TearDownTestSuite() {
        glDeleteTextures(seam::kTextures, textures_);
        delete fbo_;
        delete context_;
    }

    // The context as every stream finds it: the program's start-up state,
    // the textures' first images, both buffers cleared.
    static void Reset() {
        fbo_->bind();
        while (glGetError() != GL_NO_ERROR) {
        }
        for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            GLint depth = 1;
            glGetIntegerv(mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH : GL_MODELVIEW_STACK_DEPTH, &depth);
            for (; depth > 1; --depth) glPopMatrix();
            glLoadIdentity();
        }
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth, kHeight);
        glLineWidth(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDepthRange(0, 1);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 0);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        for (const GLenum cap : {GL_CULL_FACE, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_FOG, GL_TEXTURE_2D,
                                 GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH})
            glDisable(cap);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, 0.05f);
        const float fog[4] = {0.5f, 0.5f, 0.75f, 1};
        glFogfv(GL_FOG_COLOR, fog);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        glPointSize(3);
        // Colour material writes the material as colours come.
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0);
        glColor3f(1, 1, 1);
        for (int k = 0; k < seam::kTextures; ++k) {
            glBindTexture(GL_TEXTURE_2D, textures_[k]);
            const int n = seam::kImageSizes[k];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, images_[k].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // The default texture, which a stream may fill too, without an image.
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glClearColor(0.5f, 0.5f, 0.75f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The stream painted through `sink` from the reset context: the picture
    // after each frame.
    static std::vector<Picture> Paint(const seam::Stream& s, GlSink& sink) {
        Reset();
        std::vector<Picture> frames;
        seam::Replay(s, sink, images_, [&](int) { frames.push_back(Read()); });
        return frames;
    }

    static offscreen::Context* context_;
    static QOpenGLFramebufferObject* fbo_;
    static uint32_t textures_[seam::kTextures];
    static std::vector<std::vector<uint8_t>> images_;
};

offscreen::Context* SeamFuzzTest::context_ = nullptr;
QOpenGLFramebufferObject* SeamFuzzTest::fbo_ = nullptr;
uint32_t SeamFuzzTest::textures_[seam::kTextures] = {};
std::vector<std::vector<uint8_t>> SeamFuzzTest::images_;

TEST_F(SeamFuzzTest, EveryCallStreamPaintsThePictureOfOneDrawPerPrimitive) {
    const uint64_t first = FromEnvironment("TS_SEAM_FUZZ_SEED", 1);
    const uint64_t streams = FromEnvironment("TS_SEAM_FUZZ_STREAMS", 400);
    const bool print = std::getenv("TS_SEAM_FUZZ_PRINT") != nullptr;
    const bool seamOnly = std::getenv("TS_SEAM_FUZZ_SEAM_ONLY") != nullptr;
    const auto rules = static_cast<unsigned>(FromEnvironment("TS_SEAM_FUZZ_RULES", BatchingGl::kAllRules));
    BatchingGl::Stats sum;
    uint64_t frames = 0, failures = 0, drawnFrames = 0, run = 0;
    std::vector<uint64_t> unsteady;
    unsigned running = 0;  // the rules the driver allows
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) std::signal(sig, ReportCrash);
    for (uint64_t seed = first; seed < first + streams && failures < 20; ++seed) {
        seam::Stream s = seam::Maker(seed, kWidth, kHeight, textures_).Make();
        if (seamOnly) s = seam::SeamOnly(std::move(s));
        g_seed = seed;
        ++run;
        if (print) std::cout << "---- stream " << seed << "\n" << seam::Print(s);
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const std::vector<Picture> reference = Paint(s, onePerDraw);
        BatchingGl fast(rules);
        const std::vector<Picture> got = Paint(s, fast);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "seed " << seed;
        ASSERT_EQ(got.size(), reference.size());
        running = fast.RulesRunning();
        const BatchingGl::Stats& st = fast.stats();
        sum.primitivesCulled += st.primitivesCulled;
        sum.primitivesHidden += st.primitivesHidden;
        sum.quadsRepeated += st.quadsRepeated;
        sum.trianglesCovered += st.trianglesCovered;
        sum.trianglesOccluded += st.trianglesOccluded;
        sum.trianglesBoxed += st.trianglesBoxed;
        frames += reference.size();
        for (const Picture& p : reference) drawnFrames += !p.OneColour();
        const Mismatch m = FirstMismatch(reference, got);
        if (m.frame < 0) continue;
        // A stream the driver does not paint twice alike, from the same
        // state and by the same sink, cannot judge the sink.
        BatchingGl onePerDrawAgain(BatchingGl::kOnePerDraw);
        if (FirstMismatch(reference, Paint(s, onePerDrawAgain)).frame >= 0) {
            unsteady.push_back(seed);
            continue;
        }
        ++failures;
        const size_t f = static_cast<size_t>(m.frame);
        const std::string tag = "/tmp/ts-seam-" + std::to_string(seed) + "-" + std::to_string(f);
        ImageOf(reference[f]).save(QString::fromStdString(tag + "-reference.png"));
        ImageOf(got[f]).save(QString::fromStdString(tag + "-fast.png"));
        ADD_FAILURE() << "seed " << seed << ", frame " << f << ": " << m.colours << " pixels and " << m.depths
                      << " depths differ from one draw per primitive, the first at " << m.x << "," << m.y
                      << " (from the top left; pictures " << tag << "-reference.png and -fast.png)\n"
                      << "  replay: TS_SEAM_FUZZ_PRINT=1 "
                      << (rules != BatchingGl::kAllRules ? "TS_SEAM_FUZZ_RULES=" + std::to_string(rules) + " " : "")
                      << (seamOnly ? "TS_SEAM_FUZZ_SEAM_ONLY=1 " : "") << "scripts/seam-fuzz 1 " << seed;
    }
    std::cout << "[   INFO   ] " << reinterpret_cast<const char*>(glGetString(GL_RENDERER)) << ", rules running "
              << running << " of " << rules << ": " << run
              << " streams from seed " << first << ", " << frames << " frames (" << drawnFrames
              << " with something drawn); left out: " << sum.primitivesCulled << " outside the view, "
              << sum.primitivesHidden << " hidden copies, " << sum.quadsRepeated << " repeated quads, "
              << sum.trianglesCovered << " covered triangles, " << sum.trianglesOccluded << " occluded triangles; " << sum.trianglesBoxed << " triangles drawn in a box\n";
    std::cout << "[   INFO   ] " << unsteady.size() << " streams the driver painted unlike itself (seeds";
    for (uint64_t seed : unsteady) std::cout << " " << seed;
    std::cout << ")\n";
    // Rare, or the test would judge nothing.
    EXPECT_LE(unsteady.size(), run / 100 + 1);
    // The streams draw real pictures and set every rule that runs on this
    // driver to work (repeated quads rest on the same facts of llvmpipe as
    // the covered rule).
    EXPECT_GT(drawnFrames, frames / 2);
    if (run >= 60) {
        if (running & BatchingGl::kViewVolume) {
            EXPECT_GT(sum.primitivesCulled, 0u);
        }
        if (running & BatchingGl::kHiddenCopies) {
            EXPECT_GT(sum.primitivesHidden, 0u);
        }
        if (running & BatchingGl::kCovered) {
            EXPECT_GT(sum.trianglesCovered, 0u);
        }
        if ((running & BatchingGl::kCovered) && (running & BatchingGl::kHiddenCopies)) {
            EXPECT_GT(sum.quadsRepeated, 0u);
        }
        if (running & BatchingGl::kOccluded) {
            EXPECT_GT(sum.trianglesOccluded, 0u);
            EXPECT_GT(sum.trianglesBoxed, 0u);
        }
    }
}

// Streams the long runs found painting unlike one draw per primitive, each
// with the rules that found it and then with every rule, replayed every time
// (seamOnly: the stream without its calls on the context, as found).
TEST_F(SeamFuzzTest, PastFindingsPaintThePictureOfOneDrawPerPrimitive) {
    struct Finding {
        uint64_t seed;
        unsigned rules;
        const char* what;
        bool seamOnly = false;
    };
    static constexpr Finding kFindings[] = {
        {154, BatchingGl::kOpaqueUnblended, "triangles drawn as smoothed lines"},
        {165, BatchingGl::kOpaqueUnblended, "triangles drawn as smoothed lines"},
        {5903, BatchingGl::kViewVolume, "triangles grouped under a depth offset"},
        {15830, BatchingGl::kCovered, "the material read while lit"},
        {20071, BatchingGl::kViewVolume, "a frame left out wholly under colour material"},
        {31227, BatchingGl::kHiddenCopies, "copies of polygons drawn as points"},
        {232475, BatchingGl::kViewVolume, "BlendFunc(GL_ZERO, ...) taken for no call", true},
        {256026, BatchingGl::kViewVolume, "BlendFunc(GL_ZERO, ...) taken for no call", true},
        {265209, BatchingGl::kViewVolume, "BlendFunc(GL_ZERO, ...) taken for no call", true},
        {271953, BatchingGl::kViewVolume, "BlendFunc(GL_ZERO, ...) taken for no call", true},
        {323435, BatchingGl::kViewVolume, "BlendFunc(GL_ZERO, ...) taken for no call", true},
        {290591, BatchingGl::kHiddenCopies, "copies left out under a depth offset"},
        {394571, BatchingGl::kViewVolume, "colour material switched off after array draws", true},
        {292153, BatchingGl::kHiddenCopies, "copies left out under a depth offset"},
    };
    for (const Finding& f : kFindings) {
        seam::Stream s = seam::Maker(f.seed, kWidth, kHeight, textures_).Make();
        if (f.seamOnly) s = seam::SeamOnly(std::move(s));
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const std::vector<Picture> reference = Paint(s, onePerDraw);
        for (const unsigned rules : {f.rules, BatchingGl::kAllRules}) {
            BatchingGl fast(rules);
            const Mismatch m = FirstMismatch(reference, Paint(s, fast));
            EXPECT_LT(m.frame, 0) << "seed " << f.seed << " (" << f.what << "), rules " << rules << ", frame "
                                  << m.frame << ": " << m.colours << " pixels and " << m.depths << " depths differ";
        }
    }
}

// Frames that share most of their primitives (frame_streams.h), painted
// through the window's sink, which draws each frame only where it changed
// into the framebuffer the last frame left, and each frame the picture of
// one draw per primitive of the whole frame.
TEST_F(SeamFuzzTest, FramesSharingMostPrimitivesPaintTheWholeRepaintWhereOnlyChangesAreDrawn) {
    const uint64_t first = FromEnvironment("TS_SEAM_FUZZ_SEED", 1);
    const uint64_t streams = FromEnvironment("TS_SEAM_FUZZ_FRAME_STREAMS", 150);
    const bool print = std::getenv("TS_SEAM_FUZZ_PRINT") != nullptr;
    const auto rules = static_cast<unsigned>(FromEnvironment("TS_SEAM_FUZZ_RULES", BatchingGl::kAllRules));
    DamageGl::Stats sum;
    uint64_t frames = 0, failures = 0, run = 0;
    std::vector<uint64_t> unsteady;
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) std::signal(sig, ReportCrash);
    // Streams the long runs found drawn unlike the whole repaint, first: a
    // frame drawn whole after a start state that reading the material had
    // changed (861); frames whose changes drew no pixel but changed the
    // state they left, which were not sent (1429, 2420).
    std::vector<uint64_t> seeds = {861, 1429, 2420};
    for (uint64_t seed = first; seed < first + streams; ++seed) seeds.push_back(seed);
    for (const uint64_t seed : seeds) {
        if (failures >= 20) break;
        const seam::Stream s =
            seam::SharingFrames(seam::Maker(seed, kWidth, kHeight, textures_).Make(), seed, 4);
        g_seed = seed;
        ++run;
        if (print) std::cout << "---- frame stream " << seed << "\n" << seam::Print(s);
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const std::vector<Picture> reference = Paint(s, onePerDraw);
        DamageGl kept(rules | BatchingGl::kDamage);
        kept.SetWindowSize(kWidth, kHeight);
        const std::vector<Picture> got = Paint(s, kept);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame stream " << seed;
        ASSERT_EQ(got.size(), reference.size());
        frames += reference.size();
        sum.framesSkipped += kept.stats().framesSkipped;
        sum.framesPartial += kept.stats().framesPartial;
        sum.framesWhole += kept.stats().framesWhole;
        sum.wholeNotPlain += kept.stats().wholeNotPlain;
        sum.wholeNoBase += kept.stats().wholeNoBase;
        sum.wholeMaterial += kept.stats().wholeMaterial;
        sum.wholeOtherStart += kept.stats().wholeOtherStart;
        sum.wholeLargeBox += kept.stats().wholeLargeBox;
        const Mismatch m = FirstMismatch(reference, got);
        if (m.frame < 0) continue;
        BatchingGl onePerDrawAgain(BatchingGl::kOnePerDraw);
        if (FirstMismatch(reference, Paint(s, onePerDrawAgain)).frame >= 0) {
            unsteady.push_back(seed);
            continue;
        }
        ++failures;
        const size_t f = static_cast<size_t>(m.frame);
        const std::string tag = "/tmp/ts-seam-frames-" + std::to_string(seed) + "-" + std::to_string(f);
        ImageOf(reference[f]).save(QString::fromStdString(tag + "-reference.png"));
        ImageOf(got[f]).save(QString::fromStdString(tag + "-kept.png"));
        ADD_FAILURE() << "frame stream " << seed << ", frame " << f << ": " << m.colours << " pixels and "
                      << m.depths << " depths differ from one draw per primitive, the first at " << m.x << ","
                      << m.y << " (from the top left; pictures " << tag << "-reference.png and -kept.png)\n"
                      << "  replay: TS_SEAM_FUZZ_PRINT=1 "
                      << (rules != BatchingGl::kAllRules ? "TS_SEAM_FUZZ_RULES=" + std::to_string(rules) + " " : "")
                      << "TS_SEAM_FUZZ_STREAMS=1 TS_SEAM_FUZZ_FRAME_STREAMS=1 scripts/seam-fuzz 1 " << seed;
    }
    std::cout << "[   INFO   ] " << run << " frame streams (three past findings, then from seed " << first << "), " << frames << " frames: "
              << sum.framesSkipped << " with nothing drawn, " << sum.framesPartial << " drawn in a box, "
              << sum.framesWhole << " drawn whole (" << sum.wholeNotPlain << " not cleared first or textures changed, "
              << sum.wholeNoBase << " first, " << sum.wholeMaterial << " lit without colour material, " << sum.wholeOtherStart << " in another start state or after other clears or fog, "
              << sum.wholeLargeBox << " changed over half the window); " << unsteady.size() << " the driver painted unlike itself\n";
    EXPECT_LE(unsteady.size(), run / 100 + 1);
    if (run >= 60 && offscreen::OnMesaDrawModule()) {
        EXPECT_GT(sum.framesSkipped, run / 10);
    }
    // Boxes on llvmpipe only, where the scissor test changes no fragment.
    if (run >= 60 && offscreen::OnLlvmpipe()) {
        EXPECT_GT(sum.framesPartial, run / 10);
    }
    if (!offscreen::OnMesaDrawModule()) {
        EXPECT_EQ(sum.framesSkipped + sum.framesPartial, 0u);
    }
}

}  // namespace
}  // namespace ts
