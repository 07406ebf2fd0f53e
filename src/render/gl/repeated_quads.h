#pragma once
// Hidden copies and repeated quads (see repeated_quads.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl/batching_stats.h"
#include "render/gl/held_batch.h"
#include "render/gl/view_state.h"

namespace ts::batching {

// The kinds of primitive left out as they arrive that the driver is still to
// draw one of in the drawing state (BatchingGl::SyncForState tells why): the
// first of each kind is drawn all the same, and the flags are set again when
// the state changes.
struct OneOfEach {
    bool outside = true;  // wholly outside the view volume
    bool copy = true;     // a hidden copy
    bool repeat = true;   // a repeated quad
};

class RepeatedQuads {
public:
    // The table of earlier quads, only where repeated quads may be left out.
    explicit RepeatedQuads(bool on) {
        if (on) slots_.assign(kSlots, QuadSlot{0, 0, 0});
    }

    struct Switches {
        bool viewVolume;  // leave out what lies outside the view volume
        bool copies;      // hidden copies (the depth test rejecting equal depths)
        bool repeats;     // repeated quads (ditto, and the rule on)
        int8_t cull;      // face culling as the block is drawn (kUnknown: as the context has it)
        OneOfEach* once = nullptr;  // what is drawn all the same (nullptr: nothing)
    };
    // Leaves out of the block's groups of `group` corners, from verts[start]
    // on, the copies, repeats and those outside the view volume; returns how
    // many are kept.
    size_t LeaveOut(HeldBatch& b, const ViewState& view, size_t start, size_t group, const Switches& on,
                    Stats& stats);
    // The batch is drawn: its quads are forgotten.
    void NextBatch();

private:
    bool RepeatsEarlierQuad(const HeldBatch& b, size_t at, int8_t cull);

    // The quads of the batch so far that a later quad may repeat: an open
    // addressing table by corner positions, emptied at each batch's end by
    // moving on to the next generation.
    struct QuadSlot {
        uint32_t generation;  // the batch's generation when filled
        uint32_t vertex;      // the quad's first corner in verts
        int8_t cull;          // face culling when it was drawn
    };
    static constexpr size_t kSlots = 1u << 14;
    std::vector<QuadSlot> slots_;
    uint32_t generation_ = 1;
    size_t noted_ = 0;
};

}  // namespace ts::batching
