// Where the occluded rule pays. The rule costs the painting thread its time
// before anything is drawn; what it saves is the rasteriser's time for the
// fragments left out, shared among the rasteriser's threads. With many
// threads, or little hidden, it can cost more than it saves. After two
// batches in a row where it did, it is tried only every 16th batch (a third of
// a second at 50 paints a second), until a try pays again.
// The saving is estimated at 5 ns of one core per pixel left out: on
// llvmpipe here a lit, fogged, textured full-window layer (1920 x 1080) costs
// about 20 ms of CPU when shaded and 3 ms when the depth test rejects it, and
// a hidden triangle may be drawn before or after what hides it.
//
// Boxes. A draw call of its own costs the painting thread several
// microseconds, which the rasteriser's threads win back only where the box
// leaves out enough shading: a few tiles per rasteriser thread where the
// triangle is hidden by something drawn after it (before it, the depth test
// rejects its fragments cheaply). Without the policy every box that leaves
// out a tile is drawn, as the tests want.
//
// Reads: the clock (through Judge), the process's CPU affinity and
// LP_NUM_THREADS (llvmpipe's rasteriser threads).

#include "render/gl/occluded_policy.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ts::batching {

namespace {

constexpr double kSavedPerPixel = 5e-9;  // seconds of one core
constexpr int kTilesBoxedOutPerThread = 12;

}  // namespace

bool OccludedPolicy::Pays() {
    if (!wherePays_) return true;
    if (rest_ > 0) {
        --rest_;
        return false;
    }
    return true;
}

unsigned OccludedPolicy::Cores() {
    if (cores_ == 0) {
        unsigned n = std::thread::hardware_concurrency();
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
        cores_ = std::max(1u, n);
    }
    return cores_;
}

double OccludedPolicy::RasterThreads() {
    if (rasterThreads_ == 0) {
        // llvmpipe's threads: LP_NUM_THREADS, else one per core it may run on.
        unsigned n = Cores();
        if (const char* lp = std::getenv("LP_NUM_THREADS"); lp != nullptr && std::atoi(lp) > 0)
            n = std::min(n, static_cast<unsigned>(std::atoi(lp)));
        rasterThreads_ = std::max(1u, n);
    }
    return rasterThreads_;
}

void OccludedPolicy::Judge(double area, double seconds) {
    if (!wherePays_) return;
    const bool poor = area * kSavedPerPixel / RasterThreads() < seconds;
    poor_ = poor ? poor_ + 1 : 0;
    if (poor_ >= 2) rest_ = 15;
}

int OccludedPolicy::MinTilesBoxedOut() {
    if (!wherePays_) return 1;
    return static_cast<int>(kTilesBoxedOutPerThread * RasterThreads());
}

}  // namespace ts::batching
