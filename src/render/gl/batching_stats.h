#pragma once
// What the batching sink did since its figures were last reset: its driver
// calls, and what each rule left out.

#include <cstdint>

namespace ts::batching {

struct Stats {
    uint64_t drawCalls = 0;         // glDrawElements calls
    uint64_t classCuts = 0;         // draw calls ended early by a primitive's clip class
    uint64_t callsUnblended = 0;    // draw calls of opaque triangles sent with blending off
    uint64_t verticesDrawn = 0;     // vertex indices handed to glDrawElements
    uint64_t primitivesCulled = 0;  // quads and triangles outside the view volume
    uint64_t primitivesHidden = 0;  // hidden copies left out
    uint64_t primitivesKept = 0;    // drawn all the same, the first of their kind in a drawing state
    uint64_t quadsRepeated = 0;     // repeats of an earlier quad of the batch left out
    uint64_t trianglesCovered = 0;  // triangles left out under tiles
    uint64_t areaCovered = 0;       // their window area, square pixels
    uint64_t trianglesOccluded = 0; // triangles left out behind nearer polygons
    uint64_t occludedSkipped = 0;   // batches where that rule was not tried (the policy)
    uint64_t trianglesBoxed = 0;    // triangles drawn in a scissor box round the tiles where they may show
    uint64_t tilesBoxedOut = 0;     // tiles of 8 x 8 pixels that each one's box left out
    uint64_t helperJobs = 0;        // jobs the helper thread ran
};

}  // namespace ts::batching
