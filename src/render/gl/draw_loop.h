#pragma once
// Sends the held records to the driver, in order, each in its own state (see
// draw_loop.cpp).

#include "render/gl/batching_stats.h"
#include "render/gl/context_facts.h"
#include "render/gl/held_batch.h"
#include "render/gl/held_state.h"

namespace ts::batching {

class DrawLoop {
public:
    // Draws every record of `b` with glDrawElements from client vertex
    // arrays; unblend: switch blending off for records of opaque triangles
    // whose blending writes them as they are (BlendKeepsOpaque).
    void Draw(HeldBatch& b, bool unblend, const ContextFacts& facts, HeldState& held, Stats& stats);
    // Switches the client arrays off again (at the end of a frame).
    void ArraysOff();

private:
    bool arraysOn_ = false;
    const Vertex* arraysAt_ = nullptr;
};

}  // namespace ts::batching
