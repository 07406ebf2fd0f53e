// Every call stream the seam accepts paints, through the window's sink with
// every rule on, the picture of one driver draw call per primitive: seeded
// random streams (tests/render/qt/seam_stream.h) painted both ways into the
// same framebuffer, from the same context state, compared pixel for pixel
// (colour and depth) after every frame.
//
// Like is compared with like: a paint's result may depend on the kind of
// paint the driver ran just before it, so each stream is painted three
// times, once with one draw per primitive to set the driver up, then the
// reference (one draw per primitive again) and the sink's paint, both after a
// paint of the same kind. A mismatch is painted again the same way to see
// whether the driver paints the reference alike; one it does not is counted
// by cause, not judged, and so is a first paint unlike the reference (the
// driver's result depending on the paint before). A mismatch names the
// rules that alone bring it about, and whether it needs the calls outside
// the seam.
//
// The streams run in child processes of the test (child_runs.h), so that a
// crash in the driver ends only its child: it is reported apart from the
// sink's mismatches with the history that brings it back (the streams the
// child had painted since it started) and, when TS_SEAM_FUZZ_SHORTEN allows,
// a shorter one; the next child goes on from the stream after it. A crash in
// the sink's own code fails the test.
//
// A short run here; scripts/seam-fuzz runs a long one. A mismatch names its
// seed and the command that replays it:
//   TS_SEAM_FUZZ_SEED   first seed (default 1)
//   TS_SEAM_FUZZ_STREAMS  how many streams (default 400)
//   TS_SEAM_FUZZ_JOBS   children side by side, each a part of the seeds
//                       (default 1; a crash's history is within one child)
//   TS_SEAM_FUZZ_SHORTEN  streams to spend looking for a shorter history of
//                       each driver crash (default 0: none)
//   TS_SEAM_FUZZ_PRINT  set: print each stream's calls
//   TS_SEAM_FUZZ_RULES  the rules of the sink under test (BatchingGl's bits;
//                       default every rule), to find which rule a fault is in
//   TS_SEAM_FUZZ_WITHOUT_SUSPECTS  set: each stream without its texture
//                       images replaced and its depth offsets switched off
//   TS_SEAM_FUZZ_SEAM_ONLY  set: each stream without its calls on the context
//                       outside the seam, to see whether a fault needs them
//   TS_SEAM_FUZZ_FRAME_STREAMS  how many streams of frames sharing most of
//                       their primitives (default 150), painted through the
//                       window's sink that draws only what changed

#include <gtest/gtest.h>

#include <QImage>

#include <GL/gl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>
#include <unistd.h>

#include "child_runs.h"
#include "offscreen_gl.h"
#include "driver_rules.h"
#include "frame_streams.h"
#include "render/gl/batching_gl.h"
#include "render/gl/damage_rule.h"
#include "seam_stream.h"

namespace ts {
namespace {

constexpr int kWidth = 256, kHeight = 192;
constexpr const char* kTestName = "SeamFuzzTest.EveryCallStreamPaintsThePictureOfOneDrawPerPrimitive";

// The child's stream being painted and its report pipe, for the crash
// report: the seed, the signal and where the crash was, then a backtrace on
// stderr.
volatile uint64_t g_seed = 0;
int g_reportFd = -1;

// The shared object of an address ("the test program", "swrast_dri.so") and
// the address's offset in it.
std::string WhereIs(const void* pc) {
    Dl_info info{}, self{};
    if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) return "?";
    const char* name = std::strrchr(info.dli_fname, '/');
    if (dladdr(reinterpret_cast<const void*>(&WhereIs), &self) != 0 && self.dli_fbase == info.dli_fbase)
        name = "/the-test-program";
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx",
                  static_cast<size_t>(static_cast<const char*>(pc) - static_cast<const char*>(info.dli_fbase)));
    return std::string(name != nullptr ? name + 1 : info.dli_fname) + offset;
}

void ReportCrash(int sig, siginfo_t*, void* context) {
    // A crash inside the C library's allocator may hang what follows: the
    // alarm ends the child then.
    alarm(10);
    // The faulting code: the interrupted instruction, and past the C
    // library's own functions (memcpy called by the driver), its caller.
    void* frames[64];
    const int n = backtrace(frames, 64);
    const void* pc = nullptr;
#if defined(__x86_64__)
    pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    std::string where = pc != nullptr ? WhereIs(pc) : "?";
    for (int i = 0; i < n; ++i) {
        if (frames[i] != pc) continue;
        for (int j = i; j < n; ++j) {
            const std::string w = WhereIs(frames[j]);
            if (w.rfind("libc.so", 0) != 0) {
                if (j > i) where += " called from " + w;
                break;
            }
        }
        break;
    }
    const std::string line = "crash " + std::to_string(g_seed) + " " + std::to_string(sig) + " " + where;
    // In a child the parent reports it; painting in the test's own process,
    // the seed on stderr.
    child::Report(g_reportFd >= 0 ? g_reportFd : 2, g_reportFd >= 0 ? line : "\nseam fuzz: " + line);
    backtrace_symbols_fd(frames, n, 2);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A child's crash handler: the crash line on `fd`, then a backtrace.
void CatchCrashes(int fd) {
    g_reportFd = fd;
    struct sigaction action {};
    action.sa_sigaction = ReportCrash;
    action.sa_flags = SA_SIGINFO;
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) sigaction(sig, &action, nullptr);
}

// Whether a crash line's place ("11 libc.so.6+0x... called from
// the-test-program+0x...") is the sink's code rather than the driver's.
bool InTheSink(const std::string& where) {
    return where.find("the-test-program") != std::string::npos && where.find("_dri.so") == std::string::npos;
}

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoll(v) > 0 ? static_cast<uint64_t>(std::atoll(v)) : otherwise;
}

// What in a stream may make the driver paint it unlike itself, as the long
// runs found: an image replaced in a texture (the drivers keep something of
// a texture's image from one paint to the next), a depth offset switched on
// (llvmpipe's offset depths depend on earlier draws that drew nothing).
std::string Suspects(const seam::Stream& s) {
    bool image = false, offset = false;
    for (const seam::Call& c : s.calls) {
        image = image || c.op == seam::Op::TexImage2D;
        offset = offset || (c.op == seam::Op::PolygonOffset && c.u[0] != 0);
    }
    if (image && offset) return "an image replaced in a texture and a depth offset";
    if (image) return "an image replaced in a texture";
    if (offset) return "a depth offset";
    return "neither an image replaced nor a depth offset";
}

// The stream without its suspects: no image replaced in a texture, every
// depth offset switched off; to see whether a fault needs them.
seam::Stream WithoutSuspects(seam::Stream s) {
    s.calls.erase(std::remove_if(s.calls.begin(), s.calls.end(),
                                 [](const seam::Call& c) { return c.op == seam::Op::TexImage2D; }),
                  s.calls.end());
    for (seam::Call& c : s.calls)
        if (c.op == seam::Op::PolygonOffset) c.u[0] = 0;
    return s;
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

// Saves frame `f` of both paints as <prefix><seed>-<f>-reference.png and
// ...<gotSuffix>; returns <prefix><seed>-<f>.
std::string SavePictures(const std::string& prefix, uint64_t seed, size_t f, const std::vector<Picture>& reference,
                         const std::vector<Picture>& got, const std::string& gotSuffix) {
    const std::string tag = prefix + std::to_string(seed) + "-" + std::to_string(f);
    ImageOf(reference[f]).save(QString::fromStdString(tag + "-reference.png"));
    ImageOf(got[f]).save(QString::fromStdString(tag + gotSuffix));
    return tag;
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

    // `s` painted through `sink` after a paint of `s` with one draw per
    // primitive: the kind of paint every compared paint follows.
    static std::vector<Picture> PaintAfterReference(const seam::Stream& s, GlSink& sink) {
        BatchingGl before(BatchingGl::kOnePerDraw);
        Paint(s, before);
        return Paint(s, sink);
    }

    // What brings a mismatch of `s` (painted with `rules`) about: the rules
    // that alone paint unlike the reference, or the batching with no rule,
    // or every rule only together; and whether it needs the calls on the
    // context outside the seam.
    static std::string CauseOf(const seam::Stream& s, const std::vector<Picture>& reference, unsigned rules) {
        static constexpr struct {
            unsigned bit;
            const char* name;
        } kRules[] = {{0, "batching with no rule"},
                      {BatchingGl::kViewVolume, "view-volume"},
                      {BatchingGl::kHiddenCopies, "hidden-copies"},
                      {BatchingGl::kCovered, "covered"},
                      {BatchingGl::kOpaqueUnblended, "opaque-unblended"},
                      {BatchingGl::kOccluded, "occluded"}};
        std::string cause;
        for (const auto& r : kRules) {
            if (r.bit != 0 && (rules & r.bit) == 0) continue;
            BatchingGl alone(r.bit);
            if (FirstMismatch(reference, PaintAfterReference(s, alone)).frame < 0) continue;
            cause += (cause.empty() ? "" : "+") + std::string(r.name);
            if (r.bit == 0) break;  // every rule batches: naming them says nothing more
        }
        if (cause.empty()) cause = "the rules together";
        cause += "; the stream has " + Suspects(s);
        const seam::Stream seamOnly = seam::SeamOnly(s);
        if (seamOnly.calls.size() < s.calls.size()) {
            BatchingGl onePerDraw(BatchingGl::kOnePerDraw), fast(rules);
            const std::vector<Picture> ref = PaintAfterReference(seamOnly, onePerDraw);
            if (FirstMismatch(ref, PaintAfterReference(seamOnly, fast)).frame < 0)
                cause += ", with the calls on the context";
        }
        return cause;
    }

    // The child's part: paints the streams of seeds [first, first + streams)
    // and reports on `fd`, line by line, what the parent judges.
    static void PaintStreams(int fd, uint64_t first, uint64_t streams) {
        const bool print = std::getenv("TS_SEAM_FUZZ_PRINT") != nullptr;
        const bool seamOnly = std::getenv("TS_SEAM_FUZZ_SEAM_ONLY") != nullptr;
        const bool withoutSuspects = std::getenv("TS_SEAM_FUZZ_WITHOUT_SUSPECTS") != nullptr;
        const auto rules = static_cast<unsigned>(FromEnvironment("TS_SEAM_FUZZ_RULES", BatchingGl::kAllRules));
        CatchCrashes(fd);
        child::Report(fd, std::string("renderer ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        BatchingGl::Stats sum;
        uint64_t frames = 0, drawnFrames = 0, run = 0, mismatches = 0;
        unsigned running = 0;  // the rules the driver allows
        // The counts since the last report, every 100 streams and at the end,
        // so that a crash loses few.
        const auto reportStats = [&] {
            std::ostringstream stats;
            stats << "stats " << run << " " << frames << " " << drawnFrames << " " << sum.primitivesCulled << " "
                  << sum.primitivesHidden << " " << sum.quadsRepeated << " " << sum.trianglesCovered << " "
                  << sum.trianglesOccluded << " " << sum.trianglesBoxed << " " << running;
            child::Report(fd, stats.str());
            sum = {}, frames = drawnFrames = run = 0;
        };
        for (uint64_t seed = first; seed < first + streams && mismatches < 20; ++seed) {
            if (run == 100) reportStats();
            g_seed = seed;
            child::Report(fd, "start " + std::to_string(seed));
            seam::Stream s = seam::Maker(seed, kWidth, kHeight, textures_).Make();
            if (seamOnly) s = seam::SeamOnly(std::move(s));
            if (withoutSuspects) s = WithoutSuspects(std::move(s));
            ++run;
            if (print) std::cout << "---- stream " << seed << "\n" << seam::Print(s) << std::flush;
            BatchingGl firstKind(BatchingGl::kOnePerDraw), onePerDraw(BatchingGl::kOnePerDraw);
            const std::vector<Picture> firstPaint = Paint(s, firstKind);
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
            const Mismatch before = FirstMismatch(firstPaint, reference);
            if (before.frame >= 0)
                child::Report(fd, "before " + std::to_string(seed) + " " + std::to_string(before.colours) + " " +
                                      std::to_string(before.depths) + " " + Suspects(s));
            const Mismatch m = FirstMismatch(reference, got);
            if (m.frame < 0) continue;
            // A stream the driver does not paint twice alike, after the same
            // kind of paint and by the same sink, cannot judge the sink.
            BatchingGl onePerDrawAgain(BatchingGl::kOnePerDraw);
            const Mismatch again = FirstMismatch(reference, PaintAfterReference(s, onePerDrawAgain));
            if (again.frame >= 0) {
                child::Report(fd, "unsteady " + std::to_string(seed) + " " + std::to_string(again.colours) + " " +
                                      std::to_string(again.depths) + " " + Suspects(s));
                continue;
            }
            ++mismatches;
            const size_t f = static_cast<size_t>(m.frame);
            SavePictures("/tmp/ts-seam-", seed, f, reference, got, "-fast.png");
            std::ostringstream line;
            line << "mismatch " << seed << " " << f << " " << m.colours << " " << m.depths << " " << m.x << " "
                 << m.y << " " << CauseOf(s, reference, rules & running);
            child::Report(fd, line.str());
        }
        reportStats();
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

// The parent's part: the streams painted by children (PaintStreams), their
// reports judged here.
TEST_F(SeamFuzzTest, EveryCallStreamPaintsThePictureOfOneDrawPerPrimitive) {
    const uint64_t first = FromEnvironment("TS_SEAM_FUZZ_SEED", 1);
    const uint64_t streams = FromEnvironment("TS_SEAM_FUZZ_STREAMS", 400);
    if (const int fd = child::ReportFd(); fd >= 0) return PaintStreams(fd, first, streams);
    const uint64_t jobs = std::min<uint64_t>(FromEnvironment("TS_SEAM_FUZZ_JOBS", 1), streams);
    const auto rules = static_cast<unsigned>(FromEnvironment("TS_SEAM_FUZZ_RULES", BatchingGl::kAllRules));
    const bool seamOnly = std::getenv("TS_SEAM_FUZZ_SEAM_ONLY") != nullptr;
    const std::string replayEnv =
        (rules != BatchingGl::kAllRules ? "TS_SEAM_FUZZ_RULES=" + std::to_string(rules) + " " : "") +
        (seamOnly ? "TS_SEAM_FUZZ_SEAM_ONLY=1 " : "") +
        (std::getenv("TS_SEAM_FUZZ_WITHOUT_SUSPECTS") != nullptr ? "TS_SEAM_FUZZ_WITHOUT_SUSPECTS=1 " : "");
    // A crash's history is painted by one child.
    const std::string historyEnv = replayEnv + (jobs > 1 ? "TS_SEAM_FUZZ_JOBS=1 " : "");

    // What each child is to paint and has reported.
    struct Part {
        uint64_t from = 0, to = 0;  // the seeds left to it: [from, to)
        uint64_t started = 0;       // its child's first seed
        uint64_t last = 0;          // the seed it began last (0: none yet)
        std::string crash;          // its crash line's signal and place
    };
    std::vector<Part> parts(jobs);
    for (uint64_t k = 0; k < jobs; ++k) {
        parts[k].from = first + streams * k / jobs;
        parts[k].to = first + streams * (k + 1) / jobs;
    }
    uint64_t run = 0, frames = 0, drawnFrames = 0, culled = 0, hidden = 0, repeated = 0, covered = 0,
             occluded = 0, boxed = 0;
    unsigned running = 0;
    std::string renderer;
    std::vector<uint64_t> before, unsteady;
    std::map<std::string, std::vector<uint64_t>> beforeBy, unsteadyBy, mismatchesBy;
    struct Crash {
        uint64_t seed, from;
        std::string what;
    };
    std::vector<Crash> driverCrashes;
    const auto startPart = [&](Part& p, child::Child& c) {
        if (p.from >= p.to) return false;
        p.started = p.from, p.last = 0, p.crash.clear();
        return c.Start({std::string("--gtest_filter=") + kTestName, "--gtest_brief=1"},
                       {"TS_SEAM_FUZZ_SEED=" + std::to_string(p.from),
                        "TS_SEAM_FUZZ_STREAMS=" + std::to_string(p.to - p.from)});
    };
    const auto takeLine = [&](Part& p, const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        uint64_t seed = 0;
        if (kind == "start") {
            in >> p.last;
        } else if (kind == "before" || kind == "unsteady") {
            uint64_t colours = 0, depths = 0;
            std::string suspects;
            in >> seed >> colours >> depths;
            std::getline(in >> std::ws, suspects);
            const std::string cause =
                std::string(colours > 0 && depths > 0 ? "colours and depths" : colours > 0 ? "colours" : "depths") +
                ", with " + suspects;
            (kind == "before" ? before : unsteady).push_back(seed);
            (kind == "before" ? beforeBy : unsteadyBy)[cause].push_back(seed);
        } else if (kind == "mismatch") {
            uint64_t frame = 0;
            int colours = 0, depths = 0, x = 0, y = 0;
            in >> seed >> frame >> colours >> depths >> x >> y;
            std::string cause;
            std::getline(in >> std::ws, cause);
            mismatchesBy[cause].push_back(seed);
            const std::string tag = "/tmp/ts-seam-" + std::to_string(seed) + "-" + std::to_string(frame);
            ADD_FAILURE() << "seed " << seed << ", frame " << frame << ": " << colours << " pixels and " << depths
                          << " depths differ from one draw per primitive, the first at " << x << "," << y
                          << " (from the top left; pictures " << tag << "-reference.png and -fast.png); "
                          << "alone: " << cause << "\n  replay: TS_SEAM_FUZZ_PRINT=1 " << replayEnv
                          << "scripts/seam-fuzz 1 " << seed;
        } else if (kind == "stats") {
            uint64_t v[9] = {};
            for (uint64_t& x : v) in >> x;
            run += v[0], frames += v[1], drawnFrames += v[2], culled += v[3], hidden += v[4], repeated += v[5],
                covered += v[6], occluded += v[7], boxed += v[8];
            unsigned r = 0;
            if (in >> r && v[0] > 0) running = r;
        } else if (kind == "renderer") {
            std::getline(in >> std::ws, renderer);
        } else if (kind == "crash") {
            in >> seed;
            std::getline(in >> std::ws, p.crash);
        }
    };
    // A child that crashed: in the sink's code a failure; in the driver
    // reported apart, and the rest of its seeds go to a new child.
    const auto partEnded = [&](Part& p, child::Child& c, child::End e) {
        if (e.signal == 0) {
            EXPECT_EQ(e.code, 0) << "the child painting seeds " << p.started << " to " << p.to - 1
                                 << " failed (its output above)";
            return false;
        }
        const uint64_t seed = p.last != 0 ? p.last : p.started;
        const std::string what = p.crash.empty() ? "signal " + std::to_string(e.signal) : "signal " + p.crash;
        if (InTheSink(what)) {
            ADD_FAILURE() << "crashed in the sink (" << what << ") in the stream of seed " << seed
                          << ", after the streams from seed " << p.started << " in one process\n  replay: "
                          << historyEnv << "scripts/seam-fuzz " << seed - p.started + 1 << " " << p.started;
        } else {
            driverCrashes.push_back({seed, p.started, what});
        }
        p.from = seed + 1;
        return startPart(p, c);
    };
    child::RunAll(
        jobs, [&](size_t k, child::Child& c) { return startPart(parts[k], c); },
        [&](size_t k, const std::string& line) { takeLine(parts[k], line); },
        [&](size_t k, child::Child& c, child::End e) { return partEnded(parts[k], c, e); });

    // A shorter history for each driver crash: the shortest run of streams
    // ending at its seed that crashes there again, twice running; lengths
    // doubling from one, then seven between the longest that did not crash
    // and the shortest that did, each round's children side by side, within
    // the streams TS_SEAM_FUZZ_SHORTEN allows.
    const uint64_t budgetEach = FromEnvironment("TS_SEAM_FUZZ_SHORTEN", 0);
    uint64_t budget = budgetEach;
    // Which of the histories of these lengths, ending at `seed`, crash there.
    const auto crashesWith = [&](const std::vector<uint64_t>& lengths, uint64_t seed) {
        std::vector<Part> probes(lengths.size());
        std::vector<bool> crashed(lengths.size(), false);
        for (size_t k = 0; k < lengths.size(); ++k) {
            probes[k].from = seed + 1 - lengths[k], probes[k].to = seed + 1;
            budget -= std::min(budget, lengths[k]);
        }
        child::RunAll(
            probes.size(), [&](size_t k, child::Child& c) { return startPart(probes[k], c); },
            [&](size_t k, const std::string& line) {
                if (line.rfind("start ", 0) == 0) probes[k].last = std::stoull(line.substr(6));
            },
            [&](size_t k, child::Child&, child::End e) {
                crashed[k] = e.signal != 0 && probes[k].last == seed;
                return false;
            });
        return crashed;
    };
    // The shortest of `lengths` whose history crashes twice (0: none), and
    // the longest shorter one seen not to crash.
    const auto shortestCrashing = [&](const std::vector<uint64_t>& lengths, uint64_t seed, uint64_t& clean) {
        const std::vector<bool> crashed = crashesWith(lengths, seed);
        for (size_t k = 0; k < lengths.size(); ++k) {
            if (crashed[k] && lengths[k] <= budget && crashesWith({lengths[k]}, seed)[0]) return lengths[k];
            clean = std::max(clean, lengths[k]);
        }
        return uint64_t{0};
    };
    std::cout << "[   INFO   ] " << renderer << ", rules running " << running << " of " << rules << ": " << run
              << " streams from seed " << first << ", " << frames << " frames (" << drawnFrames
              << " with something drawn); left out: " << culled << " outside the view, " << hidden
              << " hidden copies, " << repeated << " repeated quads, " << covered << " covered triangles, "
              << occluded << " occluded triangles; " << boxed << " triangles drawn in a box\n";
    for (const Crash& c : driverCrashes) {
        const uint64_t length = c.seed - c.from + 1;
        std::cout << "[  DRIVER  ] crashed (" << c.what << ") in the stream of seed " << c.seed
                  << ", after the streams from seed " << c.from << " in one process\n  replay: " << historyEnv
                  << "scripts/seam-fuzz " << length << " " << c.from << "\n";
        budget = budgetEach;
        uint64_t clean = 0;  // the longest history seen not to crash
        std::vector<uint64_t> lengths;
        for (uint64_t n = 1, spent = 0; n < length && spent + n <= budget; spent += n, n *= 2) lengths.push_back(n);
        uint64_t crashing = shortestCrashing(lengths, c.seed, clean);
        if (crashing == 0) {
            crashing = length;
        } else if (crashing - clean > 1) {
            lengths.clear();
            for (uint64_t k = 1; k < 8; ++k) {
                const uint64_t n = clean + (crashing - clean) * k / 8;
                if (n > clean && n < crashing && (lengths.empty() || n > lengths.back())) lengths.push_back(n);
            }
            uint64_t cleanToo = clean;
            if (const uint64_t shorter = shortestCrashing(lengths, c.seed, cleanToo); shorter != 0) {
                crashing = shorter;
                for (const uint64_t n : lengths)
                    if (n < shorter) clean = n;
            } else {
                clean = std::max(clean, cleanToo);
            }
        }
        if (crashing < length)
            std::cout << "  shorter: " << historyEnv << "scripts/seam-fuzz " << crashing << " "
                      << c.seed - crashing + 1 << " (" << clean << " streams before it did not bring it back)\n";
        else if (clean > 0)
            std::cout << "  no shorter history found: the last " << clean << " streams alone did not bring it back\n";
    }
    // Counts by cause, with the first seeds of each.
    const auto byCause = [](const std::map<std::string, std::vector<uint64_t>>& causes) {
        for (const auto& [cause, seeds] : causes) {
            std::cout << "\n  " << seeds.size() << " differing in " << cause << " (seeds";
            for (size_t i = 0; i < seeds.size() && i < 12; ++i) std::cout << " " << seeds[i];
            std::cout << (seeds.size() > 12 ? " ...)" : ")");
        }
    };
    std::cout << "[   INFO   ] " << driverCrashes.size() << " driver crashes; " << before.size()
              << " first paints unlike the reference (after another kind of paint, or none)";
    byCause(beforeBy);
    std::cout << "\n[   INFO   ] " << unsteady.size()
              << " streams the driver painted unlike itself after the same kind of paint (set aside)";
    byCause(unsteadyBy);
    std::cout << "\n[   INFO   ] " << [&] {
        size_t n = 0;
        for (const auto& [cause, seeds] : mismatchesBy) n += seeds.size();
        return n;
    }() << " mismatches of the sink";
    for (const auto& [cause, seeds] : mismatchesBy)
        std::cout << "\n  " << seeds.size() << " mismatches brought about by " << cause;
    std::cout << "\n";
    // Rare, or the test would judge nothing.
    EXPECT_LE(unsteady.size(), run / 100 + 1);
    // The streams draw real pictures and set every rule that runs on this
    // driver to work (repeated quads rest on the same facts of llvmpipe as
    // the covered rule).
    EXPECT_GT(drawnFrames, frames / 2);
    if (run >= 60) {
        if (running & BatchingGl::kViewVolume) {
            EXPECT_GT(culled, 0u);
        }
        if (running & BatchingGl::kHiddenCopies) {
            EXPECT_GT(hidden, 0u);
        }
        if (running & BatchingGl::kCovered) {
            EXPECT_GT(covered, 0u);
        }
        if ((running & BatchingGl::kCovered) && (running & BatchingGl::kHiddenCopies)) {
            EXPECT_GT(repeated, 0u);
        }
        if (running & BatchingGl::kOccluded) {
            EXPECT_GT(occluded, 0u);
            EXPECT_GT(boxed, 0u);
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
        {27822, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1465280, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1538707, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1595217, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1620282, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1669834, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1696643, BatchingGl::kViewVolume, "a state never drawn in before a depth offset"},
        {1660368, BatchingGl::kViewVolume, "colour material never drawn with before it went off"},
        {2123120, BatchingGl::kViewVolume, "a state never drawn in after an image was replaced (softpipe)"},
        {2559869, 0, "a quad's first triangle in a call whose vertex range held a corner outside the view"},
        {3574810, BatchingGl::kViewVolume, "none outside the view drawn while smoothing was on, then a depth offset"},
        {3111049, BatchingGl::kViewVolume | BatchingGl::kHiddenCopies,
         "none outside the view and no copy drawn while smoothing was on, then a depth offset"},
        {4198029, BatchingGl::kViewVolume | BatchingGl::kHiddenCopies,
         "none outside the view and no copy drawn while smoothing was on, then a depth offset"},
    };
    for (const Finding& f : kFindings) {
        seam::Stream s = seam::Maker(f.seed, kWidth, kHeight, textures_).Make();
        if (f.seamOnly) s = seam::SeamOnly(std::move(s));
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const std::vector<Picture> reference = PaintAfterReference(s, onePerDraw);
        for (const unsigned rules : {f.rules, BatchingGl::kAllRules}) {
            BatchingGl fast(rules);
            const Mismatch m = FirstMismatch(reference, PaintAfterReference(s, fast));
            EXPECT_LT(m.frame, 0) << "seed " << f.seed << " (" << f.what << "), rules " << rules << ", frame "
                                  << m.frame << ": " << m.colours << " pixels and " << m.depths << " depths differ";
        }
    }
}

// A child's crash is told apart by where it happened: in the test program's
// own code (the sink's), in the C library called from it, or in the driver
// (here a draw from client arrays the driver cannot read).
TEST_F(SeamFuzzTest, ACrashIsPlacedInTheSinkOrInTheDriver) {
    const char* crash = std::getenv("TS_SEAM_FUZZ_CRASH_HERE");
    if (const int fd = child::ReportFd(); fd >= 0 && crash != nullptr) {
        CatchCrashes(fd);
        const std::string here = crash;
        int* volatile nowhere = nullptr;
        const char* volatile noText = nullptr;
        if (here == "sink") *nowhere = 1;
        if (here == "library") std::cout << std::strlen(noText);
        if (here == "driver") {
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(16));
            const GLuint index[3] = {0, 1, 2};
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, index);
            glFinish();
        }
        std::_Exit(3);  // no crash
    }
    static constexpr struct {
        const char* here;
        bool inTheSink;
    } kCases[] = {{"sink", true}, {"library", true}, {"driver", false}};
    for (const auto& c : kCases) {
        std::string crashLine;
        child::End end;
        child::RunAll(
            1,
            [&](size_t, child::Child& ch) {
                return ch.Start({"--gtest_filter=SeamFuzzTest.ACrashIsPlacedInTheSinkOrInTheDriver", "--gtest_brief=1"},
                                {std::string("TS_SEAM_FUZZ_CRASH_HERE=") + c.here});
            },
            [&](size_t, const std::string& line) {
                if (line.rfind("crash ", 0) == 0) crashLine = line;
            },
            [&](size_t, child::Child&, child::End e) {
                end = e;
                return false;
            });
        EXPECT_EQ(end.signal, SIGSEGV) << c.here;
        ASSERT_FALSE(crashLine.empty()) << c.here;
        EXPECT_EQ(InTheSink(crashLine), c.inTheSink) << c.here << ": " << crashLine;
    }
}

// Streams whose picture depends on the kind of paint the driver ran just
// before them (203962 on llvmpipe; 500247, 504835 and 508703 on softpipe):
// after a paint of the sink's other kind they paint otherwise, so the fuzz
// once set them aside as painted unlike themselves. Each compared paint
// follows a paint of the same kind, and then the reference, the sink's paint
// and the reference again are alike.
TEST_F(SeamFuzzTest, StreamsPaintAlikeWhenEachPaintFollowsOneOfTheSameKind) {
    for (const uint64_t seed : {203962u, 500247u, 504835u, 508703u}) {
        const seam::Stream s = seam::Maker(seed, kWidth, kHeight, textures_).Make();
        BatchingGl otherKind(BatchingGl::kAllRules);
        Paint(s, otherKind);
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw), fast(BatchingGl::kAllRules),
            onePerDrawAgain(BatchingGl::kOnePerDraw);
        const std::vector<Picture> reference = PaintAfterReference(s, onePerDraw);
        const Mismatch m = FirstMismatch(reference, PaintAfterReference(s, fast));
        EXPECT_LT(m.frame, 0) << "seed " << seed << ", the sink's paint, frame " << m.frame << ": " << m.colours
                              << " pixels and " << m.depths << " depths differ";
        const Mismatch again = FirstMismatch(reference, PaintAfterReference(s, onePerDrawAgain));
        EXPECT_LT(again.frame, 0) << "seed " << seed << ", the reference again, frame " << again.frame << ": "
                                  << again.colours << " pixels and " << again.depths << " depths differ";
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
    CatchCrashes(-1);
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
        const std::vector<Picture> reference = PaintAfterReference(s, onePerDraw);
        DamageGl kept(rules | BatchingGl::kDamage);
        kept.SetWindowSize(kWidth, kHeight);
        const std::vector<Picture> got = PaintAfterReference(s, kept);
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
        if (FirstMismatch(reference, PaintAfterReference(s, onePerDrawAgain)).frame >= 0) {
            unsteady.push_back(seed);
            continue;
        }
        ++failures;
        const size_t f = static_cast<size_t>(m.frame);
        const std::string tag = SavePictures("/tmp/ts-seam-frames-", seed, f, reference, got, "-kept.png");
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
