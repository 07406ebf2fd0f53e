/*
 * Draws an animated arm of two joints and a static triangle mesh around one centre, sending
 * everything straight to the sink. The arm's points are computed first, each from the one before,
 * then the triangles are read from the world tables and shifted to the centre. The angle moves
 * only the arm.
 */
#include "render/mesh_draw.h"

#include <algorithm>
#include <cmath>

namespace ts {

namespace {

void Point(GlSink& gl, Extended x, Extended y, Extended z) {
    gl.Vertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// Sends both ends as points, then the segment between them. The white colour and point size 20 are
// not put back, so they stay set for later calls.
void DrawJoint(GlSink& gl, Extended ax, Extended ay, Extended az, Extended bx, Extended by,
               Extended bz) {
    gl.PointSize(20);
    gl.Color3f(1, 1, 1);
    gl.Begin(Prim::Points);
    Point(gl, ax, ay, az);
    gl.End();
    gl.Begin(Prim::Points);
    Point(gl, bx, by, bz);
    gl.End();
    gl.Begin(Prim::Lines);
    Point(gl, ax, ay, az);
    Point(gl, bx, by, bz);
    gl.End();
}

}  // namespace

Extended OrbitCoord(Extended base, Extended phase, Extended angle, Extended radius) {
    return base + radius * std::cos(phase + angle);
}

void DrawMesh(World& w, GlSink& gl, Extended angle, Extended cx, Extended cy, Extended cz) {
    // The phases are radians as they stand (90 is not a right angle here).
    const Extended p1x = OrbitCoord(cx, 0, angle, 2);
    const Extended p1y = OrbitCoord(cy, 90, angle, 2);
    const Extended p1z = OrbitCoord(cz, 0, 0, 0);
    DrawJoint(gl, p1x, p1y, p1z, cx, cy, cz);

    // The second joint starts from the end of the first, so order matters. Its phases contain the
    // angle again: x turns with 2 * angle and y with 4 * angle + 90. At angle 0, p1x is cx + 2 and
    // p2x is cx + 3.
    const Extended p2x = OrbitCoord(p1x, angle, angle, 1);
    const Extended p2y = OrbitCoord(p1y, 3 * angle + 90, angle, 1);
    const Extended p2z = OrbitCoord(p1z, 0, 0, 0);
    DrawJoint(gl, p1x, p1y, p1z, p2x, p2y, p2z);

    // The loader leaves the mesh empty after a failed load; the counts are
    // still kept within the tables and every index within the vertices read.
    const int32_t triangles = std::min(w.MeshTriangleCount, kMeshMaxTriangles);
    const int32_t vertices = std::min(w.MeshVertexCount, kMeshMaxVertices);
    // A zero or negative triangle count skips the loop.
    for (int32_t t = 0; t < triangles; ++t) {
        const MeshTriangle& tri = w.MeshTriangles[static_cast<size_t>(t)];
        const int32_t idx[3] = {tri.a, tri.b, tri.c};
        // One bad index drops the whole triangle, tested before Begin so that no block is left
        // half filled. With 8 vertices, indices 0..7 pass.
        if (idx[0] < 0 || idx[0] >= vertices || idx[1] < 0 || idx[1] >= vertices ||
            idx[2] < 0 || idx[2] >= vertices) {
            continue;
        }
        gl.Begin(Prim::Triangles);
        gl.Normal3f(1, 1, 1);
        for (int32_t k : idx) {
            const MeshVertex& v = w.MeshVertices[static_cast<size_t>(k)];
            Point(gl, cx + v.x, cy + v.y, cz + v.z);
        }
        gl.End();
    }
}

}  // namespace ts
