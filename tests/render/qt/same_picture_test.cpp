// The fast path draws the picture of the plain path: random scenes (terrain,
// water, objects with flames and meshes, frame sizes and edits, camera place,
// height, yaw, pitch and roll, under the ground too), each painted into the
// same framebuffer through BatchingGl with every primitive in a driver draw
// call of its own (the reference), through BatchingGl with its view-volume
// test, through BatchingGl with every rule that leaves primitives out, and
// twice through DirectGl, which sends every call as it comes; the pictures
// are compared pixel for pixel. A failure names the seed and saves the
// pictures under /tmp.
//
// Why the reference is not DirectGl's own picture: on llvmpipe a primitive's
// pixels may depend on what else shares its driver draw call (see "Clip
// classes" in src/render/gl/clip_classes.cpp), and with immediate mode that
// grouping is the driver's, made as its vertex buffer fills, so it depends on
// what was drawn before. The same scene painted twice through DirectGl then
// differs in a few percent of these scenes. Every primitive on its own is the
// picture that does not depend on any grouping; the batching sink gathers
// primitives only in ways that cannot change it, and the test holds it to
// that in every scene.

#include <gtest/gtest.h>

#include <QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "input/frame_edit.h"
#include "driver_rules.h"
#include "offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "sim/water.h"
#include "support/scene_worlds.h"

namespace ts {
namespace {

constexpr int kWidth = 480, kHeight = 320;
// TS_SAME_PICTURE_SCENES=N runs N scenes instead, for a longer search.
const uint64_t kScenes = [] {
    const char* n = std::getenv("TS_SAME_PICTURE_SCENES");
    return n != nullptr && std::atoll(n) > 0 ? static_cast<uint64_t>(std::atoll(n)) : uint64_t{150};
}();

// A small, fully specified generator, so that a seed names the same scene on
// every standard library.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi, both included.
    int32_t In(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return In(0, 99) < percent; }
    double Real(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
    }

private:
    uint64_t s_;
};

// The view the pitch and roll keys leave in the model-view matrix.
struct View {
    float pitch = 0, roll = 0;
};

class SamePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        frame_ = new offscreen::Frame;
        ASSERT_TRUE(frame_->Create(kWidth, kHeight)) << "no OpenGL context";
        scenes::FillObjectTable(*frame_->base);
        AddOddObjects(*frame_->base);
        scenes::FillMesh(*frame_->base);
    }
    static void TearDownTestSuite() { delete frame_; }

    // Entries 10..13: polygons that lie flat on the ground, stand in it,
    // hang under it, and a texture number with no image behind it.
    static void AddOddObjects(World& w) {
        struct Quad {
            Extended x[4], y[4], z[4];
            int32_t texture;
        };
        const Quad quads[] = {
            {{0, 0, -1, -1}, {0, 0, 0, 0}, {-1, 0, 0, -1}, 1},            // on the cell, face up
            {{-1, -1, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, -1}, 2},            // on the cell, face down
            {{-0.5L, 0.5L, 0.5L, -0.5L}, {-1, -1, 2, 2}, {0, 0, 0, 0}, 3},  // through the ground
            {{-2, 2, 2, -2}, {-0.3L, -0.3L, -0.3L, -0.3L}, {-2, -2, 2, 2}, 4},
            {{0, 1, 1, 0}, {0.5L, 0.5L, 1.5L, 1.5L}, {0, 0, 0, 0}, 0},      // no image
            {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},                  // never drawn (last)
        };
        for (int32_t entry = 10; entry <= 13; ++entry) {
            TRObjectst& e = w.ObjectTable[static_cast<size_t>(entry)];
            for (size_t q = static_cast<size_t>(entry - 10); q < std::size(quads); ++q) {
                PolygonRecord& r = w.PolygonPool.emplace_back();
                for (int k = 0; k < 4; ++k) {
                    r.X[k] = quads[q].x[k];
                    r.Y[k] = quads[q].y[k];
                    r.Z[k] = quads[q].z[k];
                }
                r.Texture = quads[q].texture;
                if (e.Head == nullptr) e.Head = &r; else e.Tail->Next = &r;
                e.Tail = &r;
            }
        }
    }

    // A random scene made from `seed`, as edits, water, frames and keys could
    // leave it.
    static std::unique_ptr<World> MakeScene(uint64_t seed, View& view) {
        Rng rng(seed);
        auto w = std::make_unique<World>(*frame_->base);

        // The camera, somewhere over (or off) the first 200 cells.
        const int32_t camCellX = rng.In(-10, 215), camCellZ = rng.In(-10, 215);
        w->CamX = camCellX * 10 + rng.In(-9, 9) + (rng.Chance(30) ? 5 : 0);
        w->CamZ = camCellZ * 10 + rng.In(-9, 9);
        w->Yaw = rng.In(0, 359);
        w->AnimAngle = rng.In(0, 360);
        view.pitch = rng.Chance(40) ? 0.0f : static_cast<float>(rng.In(-90, 90));
        view.roll = rng.Chance(60) ? 0.0f : static_cast<float>(rng.In(-180, 180));

        // Terrain: flat, waves, steps or cliffs near the camera.
        const int terrain = rng.In(0, 3);
        const double fx = rng.Real(0.05, 0.6), fz = rng.Real(0.05, 0.6), amp = rng.Real(2, 60);
        for (int32_t x = 0; x <= 210; ++x) {
            for (int32_t z = 0; z <= 210; ++z) {
                int32_t h = 0;
                if (terrain == 1) h = static_cast<int32_t>(amp * std::sin(x * fx) * std::cos(z * fz));
                if (terrain == 2) h = ((x / 7 + z / 5) % 3) * static_cast<int32_t>(amp / 3);
                if (terrain == 3 && rng.Chance(8)) h = rng.In(-400, 400);
                w->HeightMap[x][z] = h;
            }
        }

        // Water poured in a few places and left to flow some frames; then,
        // at times, levels equal to the ground under them (a dry field after
        // the ground was loaded, say) so that water and terrain coincide.
        const int pours = rng.In(0, 4);
        for (int p = 0; p < pours; ++p) {
            const int32_t x0 = std::clamp(camCellX + rng.In(-40, 40), 1, 150);
            const int32_t z0 = std::clamp(camCellZ + rng.In(-40, 40), 1, 150);
            const int32_t r = rng.In(0, 8);
            for (int32_t x = std::max(1, x0 - r); x <= std::min(151, x0 + r); ++x)
                for (int32_t z = std::max(1, z0 - r); z <= std::min(151, z0 + r); ++z)
                    w->WaterDepth[x][z] += 50 * rng.In(1, 3);
        }
        if (rng.Chance(40)) {
            for (int32_t x = 0; x <= 210; ++x)
                for (int32_t z = 0; z <= 210; ++z)
                    if (rng.Chance(80)) w->WaterLevel[x][z] = w->HeightMap[x][z];
        }

        // The frame: any size, at times edited or pouring.
        w->FrameX = std::clamp(camCellX + rng.In(-30, 10), 0, 300);
        w->FrameZ = std::clamp(camCellZ + rng.In(-30, 10), 0, 300);
        w->FrameSize = rng.Chance(15) ? rng.In(-2, 0) : rng.Chance(20) ? rng.In(60, 160) : rng.In(1, 30);
        // At times the ground under the frame levelled first, as a user
        // levels a field before working on it.
        const bool levelled = w->FrameSize > 0 && rng.Chance(40);
        if (levelled) {
            const int32_t level = rng.In(-100, 100);
            for (int32_t x = w->FrameX; x <= std::min<int32_t>(210, w->FrameX + w->FrameSize); ++x)
                for (int32_t z = w->FrameZ; z <= std::min<int32_t>(210, w->FrameZ + w->FrameSize); ++z)
                    w->HeightMap[x][z] = level;
        }
        const int edits = levelled && rng.Chance(70) ? 0 : rng.In(0, 3);
        for (int e = 0; e < edits; ++e) {
            const uint8_t mode = static_cast<uint8_t>(rng.Chance(50) ? 5 : rng.In(2, 3));
            for (int n = rng.In(1, 20); n > 0; --n) redactramk(*w, mode);
        }

        // Objects of every kind near the camera.
        const int objects = rng.Chance(20) ? 0 : rng.In(1, 80);
        const bool meshes = rng.Chance(30);
        constexpr int32_t kKinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 261};
        for (int o = 0; o < objects; ++o) {
            const int32_t x = std::clamp(camCellX + rng.In(-25, 25), 1, 150);
            const int32_t z = std::clamp(camCellZ + rng.In(-25, 25), 1, 150);
            const int32_t kind = kKinds[rng.In(0, static_cast<int32_t>(std::size(kKinds)) - 1)];
            // Without meshes (their smoothed points and lines are not opaque)
            // the frame may hide what is under it.
            if (kind == 2 && levelled && !meshes) continue;
            w->CellObject[x][z] = kind;
        }

        // The eye: over the ground, just above it, on it, or under it.
        const int32_t ground = w->HeightMap[std::clamp(camCellX, 0, 511)][std::clamp(camCellZ, 0, 511)];
        switch (rng.In(0, 4)) {
            case 0: w->CamY = -ground - rng.In(1, 30); break;   // a little above
            case 1: w->CamY = -ground - rng.In(30, 600); break;  // high above
            case 2: w->CamY = -ground; break;                     // eye on the ground
            case 3: w->CamY = -ground + rng.In(1, 50); break;    // under the ground
            default: w->CamY = rng.In(-300, 300); break;
        }

        // A few frames with nothing drawn, so that the water has moved on.
        NullGl idle;
        for (int n = rng.In(0, 3); n > 0; --n) PaintScene(*w, idle);
        return w;
    }

    // Paints a copy of `scene`, so that both paths start from the same water,
    // into `fbo` (the suite's frame unless named).
    static QImage Paint(const World& scene, const View& view, GlSink& sink,
                        QOpenGLFramebufferObject* fbo = nullptr) {
        auto w = std::make_unique<World>(scene);
        return offscreen::PaintFrame(*w, sink, fbo != nullptr ? *fbo : *frame_->fbo, view.pitch, view.roll);
    }

    // Paints `w` as the reference (every primitive on its own) and through
    // the sink with every rule, expects the two pictures equal (saving both
    // under /tmp/ts-<tag>-*.png when not, or always with TS_SAVE_PICTURES),
    // and gives the reference and the sink's figures.
    static BatchingGl::Stats ExpectTheReference(const World& w, const View& view, const std::string& what,
                                                const std::string& tag, QImage& reference,
                                                QOpenGLFramebufferObject* fbo = nullptr) {
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        reference = Paint(w, view, onePerDraw, fbo);
        BatchingGl fast(BatchingGl::kAllRules);
        const QImage got = Paint(w, view, fast, fbo);
        const offscreen::Difference d = offscreen::Compare(got, reference);
        EXPECT_EQ(d.count, 0) << what << ": first at " << d.firstX << "," << d.firstY;
        if (d.count > 0 || std::getenv("TS_SAVE_PICTURES") != nullptr) {
            reference.save(QString::fromStdString("/tmp/ts-" + tag + "-reference.png"));
            got.save(QString::fromStdString("/tmp/ts-" + tag + "-fast.png"));
        }
        return fast.stats();
    }

    static offscreen::Frame* frame_;
};

offscreen::Frame* SamePictureTest::frame_ = nullptr;


TEST_F(SamePictureTest, FastPathPaintsThePicturesOfThePlainPaths) {
    uint64_t hidden = 0, repeated = 0, culled = 0, covered = 0, occluded = 0, boxed = 0, richScenes = 0;
    uint64_t unblended = 0, classCuts = 0;
    std::vector<uint64_t> directDiffers, directUnsteady;
    for (uint64_t seed = 1; seed <= kScenes; ++seed) {
        View view;
        const std::unique_ptr<World> scene = MakeScene(seed, view);
        BatchingGl onePerDraw(BatchingGl::kOnePerDraw);
        const QImage reference = Paint(*scene, view, onePerDraw);
        DirectGl plain;
        const QImage direct = Paint(*scene, view, plain);
        BatchingGl batching(BatchingGl::kViewVolume);
        const QImage batched = Paint(*scene, view, batching);
        BatchingGl fast(BatchingGl::kAllRules);
        const QImage got = Paint(*scene, view, fast);
        DirectGl plainAgain;
        const QImage directAgain = Paint(*scene, view, plainAgain);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "seed " << seed;
        ASSERT_EQ(got.size(), reference.size());
        hidden += fast.stats().primitivesHidden;
        repeated += fast.stats().quadsRepeated;
        culled += fast.stats().primitivesCulled;
        covered += fast.stats().trianglesCovered;
        occluded += fast.stats().trianglesOccluded;
        boxed += fast.stats().trianglesBoxed;
        unblended += fast.stats().callsUnblended;
        classCuts += batching.stats().classCuts;
        if (offscreen::ColourCount(reference, 5) > 50) ++richScenes;

        // Gathered into few draw calls, with or without the rules that leave
        // primitives out, the picture is that of every primitive on its own.
        const struct {
            const char* name;
            const QImage& image;
        } paths[] = {{"batched", batched}, {"fast", got}};
        for (const auto& p : paths) {
            const offscreen::Difference d = offscreen::Compare(p.image, reference);
            if (d.count == 0) continue;
            reference.save(QString("/tmp/ts-reference-%1.png").arg(seed));
            p.image.save(QString("/tmp/ts-%1-%2.png").arg(p.name).arg(seed));
            ADD_FAILURE() << "seed " << seed << ", " << p.name << ": " << d.count
                          << " pixels differ from the reference, the first at " << d.firstX << ","
                          << d.firstY << " (pictures in /tmp/ts-reference-" << seed << ".png and /tmp/ts-"
                          << p.name << "-" << seed << ".png)";
        }
        if (offscreen::Compare(direct, reference).count > 0) directDiffers.push_back(seed);
        if (offscreen::Compare(direct, directAgain).count > 0) directUnsteady.push_back(seed);
    }
    const auto list = [](const char* what, const std::vector<uint64_t>& seeds) {
        std::cout << "[   INFO   ] " << seeds.size() << " of " << kScenes << " scenes " << what << " (seeds";
        for (uint64_t seed : seeds) std::cout << " " << seed;
        std::cout << ")\n";
    };
    list("painted through DirectGl differ from the reference in some pixels", directDiffers);
    list("painted through DirectGl twice differ from each other", directUnsteady);
    // The reference is the plain path's picture wherever the driver drew that
    // one as it draws each primitive on its own: in nearly every scene. A
    // fault shared by the sink's paths (a lost attribute, a wrong cut) would
    // show in all of them.
    EXPECT_LE(directDiffers.size(), kScenes / 10);
    // Most pictures are real scenes, not an empty sky, and the rules were at
    // work, not idle.
    EXPECT_GT(richScenes, kScenes / 2);
    EXPECT_GT(hidden, 10000u);
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(repeated, 1000));
    EXPECT_GT(culled, 10000u);
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(covered, 100));
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(occluded, 1000));
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(boxed, 1000));
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(unblended, 1000));
    if (offscreen::OnMesaDrawModule()) {
        EXPECT_GT(classCuts, 0u) << "no draw call was ended by a clip class";
    }
    std::cout << "[   INFO   ] left out: " << culled << " outside the view, " << hidden
              << " hidden copies, " << repeated << " repeated quads, " << covered << " covered triangles, " << occluded
              << " occluded triangles; " << boxed << " triangles drawn in a box; " << unblended
              << " draw calls unblended, " << classCuts << " ended by a clip class\n";
}

// The selection frame over the ground, as a user grows it: a field of tiles
// drawn last, over terrain and water that every pixel shows farther. The
// sink leaves that terrain out where its checks prove it hidden, and the
// picture stays that of every primitive on its own: from just above the
// ground and from high up, looking down, turned and rolled, from outside the
// frame, from beside its edge (as the grown frame of the start view lies),
// over bumps and water, and from under the frame's plane, where nothing may
// be left out.
TEST_F(SamePictureTest, GroundUnderTheFrameIsLeftOutOnlyWhereNoPixelShowsIt) {
    struct Case {
        const char* name;
        double eyeTenths;  // the eye above the flat ground, in tenths
        int32_t yaw;
        float pitch, roll;
        int32_t frameFromX, frameFromZ, frameSize;  // cells from the camera cell
        bool water, bumps;  // bumps: single nodes raised or sunk
        bool someLeftOut;
        double areaShare = 0;  // the least share of the window's area left out; 0: not checked
    };
    const Case cases[] = {
        {"just above", 8, 0, 0, 0, -60, -60, 150, false, false, true, 0.3},
        {"above, water under the frame", 10, 30, 0, 0, -60, -60, 150, true, false, true},
        {"high, looking down", 300, 200, 60, 0, -60, -60, 150, false, false, true},
        {"rolled and turned", 20, 135, 20, 30, -60, -60, 150, false, false, true},
        {"frame ahead of the eye", 30, 0, 10, 0, -40, -40, 30, false, false, true},
        {"over bumps and pits", 15, 90, 10, 0, -60, -60, 150, false, true, true},
        {"the eye by the frame's edge, water poured", 10, 0, 0, 0, -10, -30, 150, true, false, true, 0.4},
        {"the eye by the frame's edge, turned", 10, 20, 5, 0, -10, -30, 150, false, false, true, 0.4},
        {"eye under the frame's plane", 0.5, 0, 20, 0, -60, -60, 150, false, false, false},
        {"eye under the ground", -30, 0, -20, 0, -60, -60, 150, false, false, false},
    };
    for (const Case& c : cases) {
        auto w = std::make_unique<World>(*frame_->base);
        const int32_t cell = 60;
        w->CamX = cell * 10;
        w->CamZ = cell * 10;
        w->Yaw = c.yaw;
        for (int32_t x = 0; x <= 210; ++x)
            for (int32_t z = 0; z <= 210; ++z) {
                w->HeightMap[x][z] = c.bumps && x % 9 == 0 && z % 7 == 0 ? (x % 2 ? 30 : -30) : 0;
                w->WaterLevel[x][z] = w->HeightMap[x][z];
            }
        w->FrameX = cell + c.frameFromX;
        w->FrameZ = cell + c.frameFromZ;
        w->FrameSize = c.frameSize;
        if (c.water) scenes::FloodedFrame(*w);
        w->CamY = static_cast<Extended>(-c.eyeTenths);
        NullGl idle;
        for (int n = 0; n < 3; ++n) PaintScene(*w, idle);
        const View view{c.pitch, c.roll};
        QImage reference;
        const BatchingGl::Stats stats =
            ExpectTheReference(*w, view, c.name, "frame-" + std::to_string(&c - cases), reference);
        if (c.someLeftOut) {
            EXPECT_GT(offscreen::ColourCount(reference, 5), 3u) << c.name << ": an empty picture";
            EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesCovered, 50)) << c.name;
            // The ground near the eye is large on the window: most of what
            // the frame hides lies there, and along the frame's edges.
            if (c.areaShare > 0 && offscreen::OnLlvmpipe())
                EXPECT_GE(static_cast<double>(stats.areaCovered), c.areaShare * reference.width() * reference.height())
                    << c.name;
        } else {
            EXPECT_EQ(stats.trianglesCovered, 0u) << c.name;
        }
    }
}

// The field as the program starts it, flat at height 0 with no water: every
// near-water quad lies on the terrain quad of its cell, drawn earlier with
// the same corners, and the sink leaves it out as a repeat of that quad. The
// picture stays that of every primitive on its own: from the start, turned,
// pitched and rolled, from high up, among objects (which switch face culling
// off and on between the terrain and the water), with water poured near the
// eye (where the water lies above the ground and is drawn), and from under
// the ground, where face culling leaves out the terrain and the water alike
// and the objects show through.
TEST_F(SamePictureTest, NearWaterOnDryGroundIsLeftOutAsARepeatOfTheTerrain) {
    struct Case {
        const char* name;
        Extended camY;
        int32_t yaw;
        float pitch, roll;
        bool objects, poured;
    };
    const Case cases[] = {
        {"from the start", -10, 0, 0, 0, false, false},
        {"turned, pitched and rolled", -14, 135, 20, 30, false, false},
        {"high up, looking down", -200, 40, 50, 0, false, false},
        {"among objects", -10, 0, 0, 0, true, false},
        {"water poured near the eye", -10, 20, 10, 0, false, true},
        {"from under the ground, objects above", 20, 0, -15, 0, true, false},
    };
    for (const Case& c : cases) {
        auto w = std::make_unique<World>(*frame_->base);
        if (c.objects) scenes::PopulateInView(*w);
        w->CamX = 300;
        w->CamZ = 300;
        w->CamY = c.camY;
        w->Yaw = c.yaw;
        if (c.poured) {
            for (int32_t x = 26; x <= 34; ++x)
                for (int32_t z = 22; z <= 27; ++z) w->WaterDepth[x][z] += 100;
        }
        NullGl idle;
        for (int n = 0; n < 3; ++n) PaintScene(*w, idle);
        QImage reference;
        const BatchingGl::Stats stats = ExpectTheReference(*w, View{c.pitch, c.roll}, c.name,
                                                           "near-water-" + std::to_string(&c - cases), reference);
        EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.quadsRepeated, 100)) << c.name;
        EXPECT_GT(offscreen::ColourCount(reference, 5), 3u) << c.name << ": an empty picture";
    }
}

// Objects, flames and meshes in rows in front of the eye, as a user fills a
// field: the sink leaves out what nearer polygons hide and the picture stays
// that of every primitive on its own, seen from the start, turned, rolled,
// from high up, from inside an object (its walls cut by the near plane), with
// the meshes' translucent points and lines in front, and from under the
// ground.
TEST_F(SamePictureTest, PolygonsBehindNearerOnesAreLeftOutOnlyWhereNoPixelShowsThem) {
    struct Case {
        const char* name;
        int32_t camX, camZ;  // tenths
        Extended camY;
        int32_t yaw;
        float pitch, roll;
        bool meshes;
        uint64_t atLeast;  // triangles left out
    };
    const Case cases[] = {
        {"from the start", 300, 300, -10, 0, 0, 0, true, 1000},
        {"without meshes", 300, 300, -10, 0, 0, 0, false, 1000},
        {"turned", 300, 320, -14, 20, 5, 0, true, 500},
        {"rolled and pitched", 300, 330, -14, 350, 6, 30, true, 200},
        {"high up, looking down", 300, 330, -120, 0, 30, 0, true, 100},
        {"from inside an object", 300, 230, -8, 0, 0, 0, true, 100},
        {"from under the ground", 300, 300, 40, 0, -10, 0, true, 0},
    };
    const auto sceneOf = [](const Case& c) {
        auto w = std::make_unique<World>(*frame_->base);
        scenes::PopulateInView(*w);
        if (!c.meshes) {
            for (auto& column : w->CellObject)
                for (int32_t& cell : column)
                    if (cell == 2) cell = 3;
        }
        w->CamX = c.camX;
        w->CamZ = c.camZ;
        w->CamY = c.camY;
        w->Yaw = c.yaw;
        return w;
    };
    for (const Case& c : cases) {
        const std::unique_ptr<World> w = sceneOf(c);
        const View view{c.pitch, c.roll};
        QImage reference;
        const BatchingGl::Stats stats =
            ExpectTheReference(*w, view, c.name, "rows-" + std::to_string(&c - cases), reference);
        if (offscreen::OnLlvmpipe()) {
            EXPECT_GE(stats.trianglesOccluded, c.atLeast) << c.name;
        } else {
            EXPECT_EQ(stats.trianglesOccluded, 0u) << c.name << ": the rule runs on llvmpipe only";
        }
        EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(stats.trianglesBoxed, 100)) << c.name;
        EXPECT_GT(offscreen::ColourCount(reference, 5), 3u) << c.name << ": an empty picture";
        std::cout << "[   INFO   ] " << c.name << ": " << stats.trianglesOccluded << " triangles occluded, "
                  << stats.trianglesBoxed << " drawn in a box (" << stats.tilesBoxedOut << " tiles left out)\n";
    }

    // A window whose sides are not whole tiles: the boxes of triangles that
    // reach the part-tiles at its right and top edges take them in.
    constexpr int kOddWidth = 477, kOddHeight = 315;
    const auto odd = offscreen::Framebuffer(kOddWidth, kOddHeight);
    DirectGl direct;
    FormResizeScene(direct, kOddWidth, kOddHeight);
    uint64_t boxed = 0;
    for (const Case& c : cases) {
        QImage reference;
        boxed += ExpectTheReference(*sceneOf(c), View{c.pitch, c.roll}, std::string(c.name) + ", in part-tiles",
                                    "odd-" + std::to_string(&c - cases), reference, odd.get())
                     .trianglesBoxed;
    }
    EXPECT_TRUE(offscreen::ActsOnLlvmpipeOnly(boxed, 1000));
    frame_->fbo->bind();
    FormResizeScene(direct, kWidth, kHeight);
}

}  // namespace
}  // namespace ts
