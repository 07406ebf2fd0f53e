#pragma once
// The whole state of Terrain Sandbox: grids, camera, selection frame, clock,
// texture names, staging buffers and content tables. The program makes exactly
// one World (on the heap: it is about 12 MB) and hands a World& to every module.
//
// Every grid is 512 x 512 and indexed [x][z]. Heights, water and the camera are
// in tenths of a world unit (one unit = one cell width).

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace ts {

// 80-bit extended real of the camera, geometry and object coordinates.
using Extended = long double;
// Real type of the two water grids and the flow constants.
using WaterReal = double;

inline constexpr int kGridSize = 512;

template <class T>
using Grid = std::array<std::array<T, kGridSize>, kGridSize>;

// One polygon of an object: four vertices given as offsets from the cell's node,
// grouped by axis. Records live in World::PolygonPool and are never freed.
struct PolygonRecord {
    Extended X[4] = {};
    Extended Y[4] = {};
    Extended Z[4] = {};
    PolygonRecord* Next = nullptr;
    int32_t Texture = 0;  // TextureCache entry number
};

// One object of the library: its file name and its list of polygons.
struct TRObjectst {
    std::string Name;
    PolygonRecord* Head = nullptr;
    PolygonRecord* Tail = nullptr;
    PolygonRecord* Cursor = nullptr;  // drawing walk position
};

// One texture cache entry: texture name (bitmap path without ".bmp") and GL name.
struct tex {
    std::string Name;
    uint32_t Id = 0;
};

struct MeshVertex {
    Extended x = 0, y = 0, z = 0;
};

struct MeshTriangle {
    int32_t a = 0, b = 0, c = 0;
};

struct FlamePoint {
    Extended x = 0, y = 0, z = 0;
};

inline constexpr int kObjectEntries = 1001;   // ObjectTable entries 0..1000
inline constexpr int kTextureEntries = 1001;  // TextureCache entries 0..1000
inline constexpr int kMeshMaxVertices = 3000;
inline constexpr int kMeshMaxTriangles = 3001;

struct World {
    // Grids.
    Grid<int32_t> HeightMap{};
    Grid<int32_t> CellObject{};
    Grid<WaterReal> WaterLevel{};
    Grid<WaterReal> WaterDepth{};

    // Camera and view.
    Extended CamX = 0, CamY = 0, CamZ = 0;
    int32_t CamCellX = 0, CamCellZ = 0;
    int32_t CamStep = 0;
    int32_t Yaw = 0;       // whole degrees
    double YawRad = 0;     // Yaw in radians, written by the walk keys
    uint8_t OrbitMode = 0; // 0: edge turning, 1: mouse look with ground follow
    int32_t MouseX = 0;
    uint16_t LastKey = 0;

    // Selection frame.
    int32_t FrameX = 0, FrameZ = 0, FrameSize = 0;

    // Clock and counters.
    double AnimAngle = 0;
    int32_t FrameCount = 0;
    uint8_t InitMarker = 0;

    // The current normal, recomputed by the terrain pass for every cell.
    float NormalX = 0, NormalY = 0, NormalZ = 0;

    // Rendering resources.
    uint32_t FieldTexture = 0, FrameTexture = 0, WaterTexture = 0, FlameTexture = 0;
    std::array<uint8_t, 512 * 512 * 4> Rgba512{};
    std::array<uint8_t, 256 * 256 * 4> Rgba256{};
    std::array<uint8_t, 128 * 128 * 4> Rgba128{};
    std::array<uint8_t, 64 * 64 * 4> Rgba64{};
    std::array<uint8_t, 32 * 32 * 4> Rgba32{};

    // Content tables.
    std::array<TRObjectst, kObjectEntries> ObjectTable{};
    std::array<tex, kTextureEntries> TextureCache{};
    int32_t TextureCacheUsed = 0;  // entries 1..TextureCacheUsed are taken, whatever their names
    std::deque<PolygonRecord> PolygonPool;  // owns every PolygonRecord; addresses stay valid
    int32_t SelectedObject = 0;

    FlamePoint FlameGrid[10][10] = {};  // [angle step i][level j]
    Extended FlameRadius[10] = {};

    std::array<MeshVertex, kMeshMaxVertices> MeshVertices{};
    std::array<MeshTriangle, kMeshMaxTriangles> MeshTriangles{};
    int32_t MeshVertexCount = 0;
    int32_t MeshTriangleCount = 0;

    std::string MenuFileName;
};

// Start values that the main window's creation applies before the one-time
// scene creation, in their order: camera, normal, the raised node, the cleared
// object grid with the house on (15, 15), the camera step.
void ApplyCreateStartValues(World& w);

// The two halves of ApplyCreateStartValues, which the creation sequence applies
// at different steps: the camera first of all, the rest after the textures.
void ApplyCameraStartValues(World& w);
void ApplySceneStartValues(World& w);

// Start values of the one-time part of scene creation: yaw, frame, marker.
void ApplyOneTimeStartValues(World& w);

}  // namespace ts
