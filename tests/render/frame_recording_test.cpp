// A recorded frame replays exactly the calls recorded, in order, with their
// arguments bit for bit; what a call points at is copied when it is made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "render/frame_recording.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "render/textures.h"
#include "support/scene_worlds.h"

namespace ts {
namespace {

// Whether two call logs are the same calls with the same bits.
::testing::AssertionResult SameCalls(const RecordingGl& want, const RecordingGl& got) {
    // The counts are compared first because the loop below indexes `got.calls` with positions
    // taken from `want.calls`; a shorter replay would be read past its end.
    if (want.calls.size() != got.calls.size())
        return ::testing::AssertionFailure()
               << want.calls.size() << " calls recorded, " << got.calls.size() << " replayed";
    for (size_t i = 0; i < want.calls.size(); ++i) {
        const GlCall& a = want.calls[i];
        const GlCall& b = got.calls[i];
        // `memcmp` rather than `==` on the values: a NaN replayed correctly is unequal to itself,
        // and 0.0 replayed for -0.0 would pass as equal.
        if (a.op != b.op || a.u[0] != b.u[0] || a.u[1] != b.u[1] || std::memcmp(a.f, b.f, sizeof a.f) != 0)
            return ::testing::AssertionFailure() << "call " << i << ": " << GlOpName(a.op) << " replayed as "
                                                 << GlOpName(b.op) << "\n" << got.Dump(i, 3);
    }
    if (want.images.size() != got.images.size())
        return ::testing::AssertionFailure() << want.images.size() << " images, " << got.images.size() << " replayed";
    // Pixels are compared by content, not by address, so a replay may hand over its own copy of an
    // image as long as size and bytes agree.
    for (size_t i = 0; i < want.images.size(); ++i)
        if (want.images[i].n != got.images[i].n || want.images[i].rgba != got.images[i].rgba)
            return ::testing::AssertionFailure() << "image " << i << " differs";
    return ::testing::AssertionSuccess();
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A named run of calls that can be made on any sink. Tests run it once on a `RecordingGl` and once
// on a `FrameRecording`, so it must make the same calls each time.
struct Stream {
    const char* name;
    std::function<void(GlSink&)> calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter, in place
// of the object's raw bytes.
void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

// `ClearedItKeepsOnlyWhatComesAfter` picks entries 1 and 3 by index, so a stream inserted before
// them changes what that test records ahead of `Clear`.
const Stream kStreams[] = {
    {"nothing", [](GlSink&) {}},
    {"every call once",
     [](GlSink& g) {
         g.MatrixMode(MatrixMode::Projection);
         g.LoadIdentity();
         g.Frustum(-1.5, 1.25, -0.75, 0.5, 0.1, 1e30);
         g.Viewport(-3, 7, 1912, 1049);
         g.MatrixMode(MatrixMode::ModelView);
         g.PushMatrix();
         g.Rotatef(-37.5f, 0, 1, 0);
         g.ClearColor(0.1f, 0.2f, 0.3f, 1);
         g.Clear(kColorBufferBit | kDepthBufferBit);
         g.Enable(Cap::DepthTest);
         g.Disable(Cap::CullFace);
         g.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
         g.TexEnvMode(glv::Decal);
         g.Fogi(glv::FogMode, static_cast<int32_t>(glv::Exp));
         g.Fogf(glv::FogDensity, 0.35f);
         const float colour[4] = {0.5f, 0.25f, 0.125f, 1};
         g.Fogfv(glv::FogColor, colour);
         g.Hint(glv::FogHint, glv::DontCare);
         g.BindTexture(7);
         g.TexParameteri(glv::TextureMinFilter, -2);
         g.PointSize(3.5f);
         g.Begin(Prim::Quads);
         g.Normal3f(0, 1, 0);
         g.TexCoord2f(0.25f, 1);
         g.Color3f(1, 0.5f, 0);
         g.Vertex3f(1, 2, 3);
         g.End();
         g.PopMatrix();
         g.Flush();
     }},
    {"values whose bits matter",
     [](GlSink& g) {
         g.Begin(Prim::Triangles);
         g.Vertex3f(-0.0f, kNan, kInf);
         g.Normal3f(-kInf, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max());
         // `nextafter(1, 2)` is 1 + 2^-23, one unit in the last place above 1, so a value rounded
         // on the way shows up.
         g.TexCoord2f(std::nextafter(1.0f, 2.0f), -0.0f);
         g.End();
         // Doubles beyond the reach of `float`: narrowed, 1e300 would overflow and -1e-300 would
         // vanish to -0.0.
         g.Frustum(-0.0, std::numeric_limits<double>::denorm_min(), -1e-300, 1e300, 0, -0.0);
         g.Viewport(std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::max());
         g.Fogi(glv::FogMode, -1);
     }},
    {"images of several sizes",
     [](GlSink& g) {
         // Sides 2, 1 and 4 at four bytes a pixel give 16, 4 and 64 bytes. The vectors die when
         // the lambda returns, before the tests call `Replay`, so the pixels must have been copied
         // by then.
         std::vector<uint8_t> a(2 * 2 * 4), b(1 * 1 * 4), c(4 * 4 * 4);
         for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 13);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(200 + i);
         for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i ^ 0x5a);
         g.BindTexture(1);
         g.TexImage2D(2, a.data());
         // Size 0 goes with a null pointer: there are no pixels to read. Placed between two real
         // images, it also checks that the one after it still gets its own bytes.
         g.TexImage2D(0, nullptr);
         g.TexImage2D(1, b.data());
         g.BindTexture(2);
         g.TexImage2D(4, c.data());
         // What the calls pointed at changes after them: the kept calls do not.
         std::fill(a.begin(), a.end(), 0);
         std::fill(c.begin(), c.end(), 0);
     }},
};

class FrameRecordingTest : public ::testing::TestWithParam<Stream> {};

TEST_P(FrameRecordingTest, ReplaysTheCallsRecorded) {
    RecordingGl direct, replayed;
    GetParam().calls(direct);
    FrameRecording frame;
    GetParam().calls(frame);
    // Of the four streams, "nothing" is the one whose direct log is empty, so both answers of
    // `Empty` are checked.
    EXPECT_EQ(frame.Empty(), direct.calls.empty());
    frame.Replay(replayed);
    EXPECT_TRUE(SameCalls(direct, replayed));
    // Replayed again, the same calls again.
    RecordingGl again;
    frame.Replay(again);
    EXPECT_TRUE(SameCalls(direct, again));
}

TEST_P(FrameRecordingTest, ClearedItKeepsOnlyWhatComesAfter) {
    FrameRecording frame;
    // Fills the recording with plain calls and with images first, so that anything `Clear` left
    // behind would turn up in the replay as extra calls or wrong pixels.
    kStreams[1].calls(frame);
    kStreams[3].calls(frame);
    frame.Clear();
    EXPECT_TRUE(frame.Empty());
    GetParam().calls(frame);
    RecordingGl direct, replayed;
    GetParam().calls(direct);
    frame.Replay(replayed);
    EXPECT_TRUE(SameCalls(direct, replayed));
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameRecordingTest, ::testing::ValuesIn(kStreams),
                         [](const auto& param) {
                             // Test names may hold letters, digits and underscores, so "every call
                             // once" becomes "every_call_once". Names must stay distinct after
                             // this, as GoogleTest rejects duplicates.
                             std::string name = param.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The Fogfv values are copied at the call.
TEST(FrameRecordingCopies, FogColourAsItWasAtTheCall) {
    float colour[4] = {0.5f, 0.25f, 0.125f, 1};
    FrameRecording frame;
    frame.Fogfv(glv::FogColor, colour);
    colour[0] = colour[1] = colour[2] = colour[3] = 9;
    RecordingGl replayed;
    frame.Replay(replayed);
    ASSERT_EQ(replayed.calls.size(), 1u);
    // 0.5 and 1 are exact in binary, so plain equality is enough; a kept pointer would give 9
    // here.
    EXPECT_EQ(replayed.calls[0].f[0], 0.5);
    EXPECT_EQ(replayed.calls[0].f[3], 1.0);
}

TEST(FrameRecordingCopies, NoTextureNameWithinAFrame) {
    FrameRecording frame;
    EXPECT_THROW(frame.GenTexture(), std::logic_error);
    EXPECT_THROW(frame.TexImage2D(-1, nullptr), std::invalid_argument);
    // Both refused calls must throw without leaving a partial entry that a later replay would
    // send.
    EXPECT_TRUE(frame.Empty());
}

// Whole frames of the program: the scene pass recorded and replayed sends
// what it sends straight, frame after frame (the water moving between them).
TEST(FrameRecordingScenes, SceneFramesReplayAsSent) {
    for (const bool populated : {false, true}) {
        SCOPED_TRACE(populated ? "objects, flames, meshes, water on hills" : "start view");
        auto straight = scenes::StartView();
        scenes::PatternLoader loader;
        // Textures are set up through a sink of its own, so these calls enter neither log compared
        // below.
        NullGl idle;
        BmpTexture(*straight, idle, loader);
        if (populated) {
            scenes::UploadObjectTextures(*straight, idle, loader);
            scenes::PopulateInView(*straight);
            scenes::Hills(*straight);
        }
        // Copied after the textures and objects are in place, so both worlds start equal. Each is
        // then painted once per frame; painting one world twice would compare two different
        // moments of the water.
        World recorded = *straight;
        FrameRecording frame;
        for (int k = 0; k < 3; ++k) {
            RecordingGl direct, replayed;
            PaintScene(*straight, direct);
            // The same recording serves all three frames; without this, frame 1 would replay frame
            // 0's calls ahead of its own.
            frame.Clear();
            PaintScene(recorded, frame);
            frame.Replay(replayed);
            // Two logs that are both nearly empty would compare equal and prove nothing.
            ASSERT_GT(direct.calls.size(), 100u);
            EXPECT_TRUE(SameCalls(direct, replayed)) << "frame " << k;
        }
    }
}

}  // namespace
}  // namespace ts
