#pragma once
// A coarse, conservative depth buffer in window coordinates, for proving that
// a triangle changes no pixel: every pixel it may cover shows a fragment that
// is strictly nearer.
//
// The viewport is cut into tiles of 8 x 8 pixels. For each tile the buffer holds
// an upper bound of the depth that some occluder, or cluster of occluders
// sharing edges, has at every pixel centre of the tile (an occluder: a convex
// window polygon whose triangles cover every pixel centre inside it), or
// +infinity where none covers the whole tile or where something not opaque
// may show (Block). A triangle is hidden when, for every tile that it may
// touch, that bound lies below the triangle's own lower bound of depth in
// that tile by more than the depth buffer can round away.
//
// All arguments are bounds the caller has already widened by its own
// rounding: margins in pixels, depths in window depth units (0 near, 1 far).
// Standard library only.

#include <cstdint>
#include <vector>

namespace ts {

class CoverBuffer {
public:
    static constexpr int kTile = 8;
    static constexpr int kBlock = 8;  // tiles a side of the blocks that Hidden passes at once

    struct Point {
        double x, y;
    };
    // A triangle's depth over the window, z = a x + b y + c, and the largest
    // depth of its corners.
    struct Plane {
        double a, b, c, zMax;
    };

    // Starts over for a viewport of width x height pixels; nothing covered.
    void Reset(int width, int height);

    // No triangle that may touch the box (pixels, window coordinates) is
    // hidden.
    void Block(double x0, double y0, double x1, double y1);
    void BlockAll() { all_ = true; }

    // A convex polygon (`n` corners in order, either way round) whose pixel
    // centres, where they lie `margin` or more inside every edge, are each
    // covered by one of `planes`' triangles with that triangle's depth; every
    // depth is at most `zErr` above its plane (or its corners' largest depth).
    // `drawnAt`: where in the frame's draw order the occluder is drawn (only
    // ShownTiles' count of the tiles a box saves uses it).
    void AddOccluder(const Point* outline, int n, const Plane* planes, int nPlanes, double margin,
                     double zErr, uint32_t drawnAt = 0);

    // Occluders that share edges: convex polygons facing one way, each edge
    // either outer or shared bit for bit (in the driver's coordinates too)
    // with another polygon of the same cluster, which lies on its other side.
    // A tile is covered where one polygon of the cluster holds a point P of
    // the tile (its centre or an outer pixel centre) and every pixel centre
    // lies `margin` inside the outer edges of every polygon of the cluster
    // that may touch the tile: walking straight from P to such a pixel centre
    // crosses only shared edges, into polygons that touch the tile, each
    // entered once (they are convex), and so ends in a polygon holding it.
    // The tile's bound is the largest of those polygons' bounds there.
    // `drawnAt`: where the cluster's last polygon is drawn.
    void BeginCluster(uint32_t drawnAt = 0);
    // `shared`: bit i set when the edge from corner i to corner i + 1 is shared.
    void AddToCluster(const Point* outline, int n, uint32_t shared, const Plane* planes, int nPlanes,
                      double margin, double zErr);
    void EndCluster();

    // Takes in the occluders of another buffer of the same size (the bounds
    // where they are lower; blocks stay this buffer's own), as if they had
    // been added here after this buffer's own.
    void TakeNearer(const CoverBuffer& other);

    // Ends the adding of occluders and blocks; Hidden works from here on.
    void Seal();

    // A lower bound of a triangle's depth at the pixel centres it covers:
    // the larger of `lower` and a x + b y + c - err.
    struct DepthBelow {
        double a, b, c, err, lower;
    };

    // Whether every pixel centre within `margin` of triangle `t` lies in a
    // tile that is covered, not blocked, and nearer than the triangle's
    // depth there (z, at the tile's pixel centres) by more than the depth
    // buffer's rounding.
    bool Hidden(const Point t[3], double margin, const DepthBelow& z) const;

    // The tiles of a triangle that Hidden does not pass: the smallest box of
    // tiles (inclusive) that holds every tile the triangle may touch where it
    // is not hidden; how many tiles it may touch outside that box, and how
    // many of those have their bound from an occluder drawn after `drawnAt`
    // (the triangle's place in the draw order): there the box saves the
    // triangle's shading, where elsewhere the depth test would reject its
    // fragments anyway. Where the triangle may reach the pixels past the
    // last whole tile (at the right and top edges), the box takes in tile
    // column tx or row ty, the part-tiles there.
    struct TileBox {
        int x0, y0, x1, y1;
        int outside, saved;
    };
    // False when no tile of the triangle is hidden, or none is shown (the
    // triangle lies outside the tiles, or Hidden holds); the box is then
    // not set.
    bool ShownTiles(const Point t[3], double margin, const DepthBelow& z, uint32_t drawnAt, TileBox& box) const;

private:
    int width_ = 0, height_ = 0, tx_ = 0, ty_ = 0;
    bool all_ = false, sealed_ = false;
    int bx_ = 0, by_ = 0;
    std::vector<double> blockMax_;  // the largest bound of each block of tiles
    std::vector<double> blockMin_;  // and the smallest
    std::vector<double> z_;
    std::vector<uint32_t> drawnAt_;  // per tile: where the occluder of its bound is drawn
    std::vector<uint8_t> blocked_;
    // The open cluster: per tile, the cluster that last touched it, whether
    // every polygon so far keeps it inside, and the largest bound.
    uint32_t cluster_ = 0, clusterAt_ = 0;
    std::vector<uint32_t> stamp_;
    std::vector<uint8_t> inside_;
    std::vector<double> clusterZ_;
    std::vector<uint32_t> touched_;
};

}  // namespace ts
