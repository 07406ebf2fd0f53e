#pragma once
// The covered rule: triangles under the selection frame's tiles (see
// covered_rule.cpp).

#include <cstddef>
#include <cstdint>

#include "render/gl/batching_stats.h"
#include "render/gl/held_batch.h"
#include "render/gl/view_state.h"
#include "render/tile_grid.h"

namespace ts::batching {

class CoveredRule {
public:
    // Notes the polygon of the open block, from verts[start], if it is a
    // tile; cull: face culling as it is drawn (kUnknown: as the context has
    // it).
    static void NoteTile(HeldBatch& b, size_t start, int8_t cull);

    // Leaves out of the held records the triangles that every pixel shows a
    // tile strictly nearer over; the batch's fragments must all be opaque
    // over the depth test (OpaqueOverDepth).
    void LeaveOut(HeldBatch& b, const ViewState& view, Stats& stats);

private:
    bool Covered(const HeldBatch& b, const ViewState& view, const Vertex* const p[3], double& area);
    bool CoveredBy(const HeldBatch& b, const ViewState& view, size_t x0, size_t x1, size_t z0, size_t z1,
                   float yK, const double win[3][2]);

    TileGrid grid_;
};

}  // namespace ts::batching
