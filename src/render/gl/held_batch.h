#pragma once
// What the batching sink holds between two points where it must draw: the
// vertices gathered so far, the primitives to draw as indices into them with
// the input group each belongs to, and the driver draw calls (records), each
// with the drawing state it needs. The rules read and trim it; the draw loop
// sends it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl_sink.h"

namespace ts::batching {

struct Vertex {
    float p[3];
    float n[3];
    float t[2];
    float c[3];
};

// The caps the sink holds back, as indices into State::cap.
constexpr int kCaps = 11;
int CapIndex(Cap cap);  // -1 for a cap not held back
constexpr int8_t kUnknown = -1;
// A blend function not known: no blend factor has this value (GL_ZERO is 0).
constexpr uint32_t kUnknownFactor = 0xFFFFFFFFu;

// Drawing state the sink holds back. Not known: a cap or texture kUnknown,
// a point size negative, a blend function kUnknownFactor.
struct State {
    int8_t cap[kCaps];
    int64_t texture;
    float pointSize;
    uint32_t blend[2];
};

// A driver draw call, held until the batch's geometry is known.
struct Record {
    uint32_t mode;
    size_t first, count;  // into HeldBatch::index
    State state;
    int32_t box = -1;     // into HeldBatch::boxes: drawn with the scissor test in that box
};

// A scissor box in window pixels.
struct Box {
    int32_t x, y, width, height;
};

// A horizontal axis-aligned rectangle drawn as a polygon (a selection frame
// cell): what the covered rule looks under.
struct Tile {
    float x0, x1, z0, z1, y;
    bool up;    // wound counter-clockwise seen from above
    bool cull;  // drawn with face culling on
};

// An input group (quad, polygon or triangle) the index entries belong to.
constexpr uint32_t kNoGroup = 0xFFFFFFFFu;  // points and lines
constexpr uint8_t kTriangleGroup = 0, kQuadGroup = 1, kFanGroup = 2;
struct Group {
    uint32_t triangles;  // how many triangles the whole group has
    uint8_t kind;        // kTriangleGroup, kQuadGroup, kFanGroup
};

struct HeldBatch {
    std::vector<Vertex> verts;     // the batch's vertices so far, then the open block
    std::vector<uint32_t> index;   // the primitives to draw, as indices into verts
    std::vector<uint32_t> groupOf; // per entry of index: its group in groups, or kNoGroup
    std::vector<Group> groups;
    std::vector<Record> records;
    std::vector<Box> boxes;
    std::vector<Tile> tiles;

    void PushIndex(size_t vertex, uint32_t group) {
        index.push_back(static_cast<uint32_t>(vertex));
        groupOf.push_back(group);
    }
    // Moves the triangle at index[from] to index[to] (to <= from), with its
    // group; returns where the next one goes.
    size_t KeepTriangle(size_t from, size_t to) {
        if (to != from) {
            for (size_t k = 0; k < 3; ++k) {
                index[to + k] = index[from + k];
                groupOf[to + k] = groupOf[from + k];
            }
        }
        return to + 3;
    }
};

}  // namespace ts::batching
