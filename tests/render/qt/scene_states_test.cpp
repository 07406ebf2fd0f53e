// The scene pass draws in a few states of the fixed pipeline, far fewer than
// llvmpipe keeps setups of primitives for. llvmpipe (Mesa 22.3) keeps 64,
// one for each fragment program's inputs and depth offset, and throws a
// quarter away when a 65th is needed; when that happens for the first
// smoothed point or line of a draw, the driver's smoothing stage is flushed
// from within its own setup, the fragment program it binds back is left
// without a compiled form, and the draw crashes (the seam fuzz's driver
// crashes; docs/PERFORMANCE.md). Each state the scene draws in picks one
// fragment program, and its smoothed points and lines one more each: while
// three setups a state, over every state, stay below 64 and the pass sets
// no depth offset (the seam has none), the program never makes the driver
// throw setups away.
//
// The states counted are what picks the fragment program and the setup
// (texturing and its mode, fog and its mode, lighting, colour material,
// smoothing), by the kind of primitive, over the scene's worlds.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "offscreen_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "support/scene_worlds.h"

namespace ts {
namespace {

// The distinct states of the calls' primitives.
std::set<std::string> StatesDrawnIn(const RecordingGl& gl) {
    std::map<uint32_t, bool> caps;
    uint32_t env = 0;
    int64_t fogMode = -1;
    std::set<std::string> states;
    for (const GlCall& c : gl.calls) {
        switch (c.op) {
            case GlOp::Enable: caps[c.u[0]] = true; break;
            case GlOp::Disable: caps[c.u[0]] = false; break;
            case GlOp::TexEnvMode: env = c.u[0]; break;
            case GlOp::Fogi:
                if (c.u[0] == glv::FogMode) fogMode = c.u[1];
                break;
            case GlOp::Begin: {
                const auto prim = static_cast<Prim>(c.u[0]);
                const auto on = [&](Cap cap) { return caps[static_cast<uint32_t>(cap)] ? '1' : '0'; };
                std::ostringstream s;
                s << (prim == Prim::Points ? "points" : prim == Prim::Lines ? "lines" : "polygons")
                  << " texture " << on(Cap::Texture2D) << " env 0x" << std::hex << env << std::dec << " fog "
                  << on(Cap::Fog) << " mode " << fogMode << " lighting " << on(Cap::Lighting) << on(Cap::Light0)
                  << " colour material " << on(Cap::ColorMaterial) << " smoothing " << on(Cap::PointSmooth)
                  << on(Cap::LineSmooth) << on(Cap::PolygonSmooth);
                states.insert(s.str());
                break;
            }
            default: break;
        }
    }
    return states;
}

TEST(SceneStatesTest, TheScenePassDrawsInFewerStatesThanTheDriverKeepsSetupsFor) {
    struct Case {
        const char* name;
        void (*make)(World&);
    };
    static constexpr Case kWorlds[] = {
        {"the start view", [](World&) {}},
        {"hills and a pond", [](World& w) { scenes::Hills(w); }},
        {"the flooded frame", [](World& w) { scenes::FloodedFrame(w); }},
        {"objects, flames and meshes in view", [](World& w) { scenes::PopulateInView(w); }},
    };
    std::set<std::string> all;
    for (const Case& c : kWorlds) {
        std::unique_ptr<World> w = scenes::StartView();
        c.make(*w);
        RecordingGl gl;
        scenes::PatternLoader loader;
        offscreen::StartUpState(*w, gl, loader, 1280, 1024);
        scenes::UploadObjectTextures(*w, gl, loader);
        // Paints one after another, as the flames and meshes move.
        for (int paint = 0; paint < 3; ++paint) PaintScene(*w, gl);
        const std::set<std::string> states = StatesDrawnIn(gl);
        EXPECT_FALSE(states.empty()) << c.name;
        all.insert(states.begin(), states.end());
    }
    std::string listed;
    for (const std::string& s : all) listed += "\n  " + s;
    EXPECT_LT(3 * all.size(), 64u) << "the states the scene draws in:" << listed;
    // Smoothed points and lines are drawn (the meshes' joints): the counting
    // sees the primitives the driver's smoothing stage takes.
    EXPECT_NE(listed.find("points"), std::string::npos) << listed;
    EXPECT_NE(listed.find("lines"), std::string::npos) << listed;
    std::cout << "[   INFO   ] the scene draws in " << all.size() << " states:" << listed << "\n";
}

}  // namespace
}  // namespace ts
