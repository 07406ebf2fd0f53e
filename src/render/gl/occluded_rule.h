#pragma once
// The occluded rule: triangles hidden behind nearer opaque polygons of the
// held batch, proved on a coarse depth buffer (see occluded_rule.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/cover_buffer.h"
#include "render/gl/batching_stats.h"
#include "render/gl/context_facts.h"
#include "render/gl/held_batch.h"
#include "render/gl/occluded_policy.h"
#include "render/gl/view_state.h"
#include "render/helper_thread.h"
#include "render/window_geometry.h"

namespace ts::batching {

class OccludedRule {
public:
    // Whether the rule's conditions hold for the held batch.
    static bool Applies(const HeldBatch& b, const ViewState& view, const ContextFacts& facts);
    // Where the policy lets it, leaves out of the held records the
    // triangles hidden behind nearer polygons, and cuts a record where a
    // triangle is drawn in a scissor box of its own (HeldBatch::boxes).
    void Run(HeldBatch& b, const ViewState& view, const ContextFacts& facts, OccludedPolicy& policy, Stats& stats);

private:
    static constexpr int kMaxOccluderTriangles = 6;  // polygons of up to 8 corners
    struct Occluder {
        uint32_t outline[kMaxOccluderTriangles + 2];  // indices into verts, in order around it
        int n;
        CoverBuffer::Plane planes[kMaxOccluderTriangles];  // of its triangles
        int nPlanes;
        double margin, zErr;
        int8_t sign;       // its facing
        uint32_t shared;   // bit j: edge j (corner j to j + 1) shared with another occluder
        uint32_t drawnAt;  // its first index in index
    };
    // What AddOccluders works with: the occluders of one record, the table of
    // their edges, their clusters, and the buffer they go into. The painting
    // thread and the helper thread each add half of the batch's records.
    struct OccluderWork {
        std::vector<Occluder> occluders;
        std::vector<uint32_t> edgeTable, clusterHead, clusterNext;
        window_geometry::UnionFind clusters;
        CoverBuffer* cover = nullptr;
    };
    // What the rule finds for a triangle: left out, drawn in a box of its
    // own, or kept as it is.
    struct Verdict {
        static constexpr uint8_t kKept = 0, kHidden = 1, kBoxed = 2;
        uint8_t kind;
        CoverBuffer::TileBox box;  // kBoxed: its box
    };

    double LeaveOutOccluded();  // the window area left out, square pixels
    void ProjectVertices(size_t from, size_t to);
    void BlockShowThrough(const Record& r, float lineWidth);
    void AddOccluders(const Record& r, int cullFront, OccluderWork& work) const;
    void ShareEdges(OccluderWork& work) const;
    size_t MiddleRecord() const;
    template <class Part>
    bool InHalves(size_t split, size_t end, Part&& part);
    void AddAllOccluders(int cullFront);
    void AddOccluderRange(size_t from, size_t to, int cullFront, OccluderWork& work) const;
    void JudgeTriangles(size_t from, size_t to, bool boxes, int minOut, bool pays);
    static bool BoxWorthTrying(const window_geometry::Projected* const v[3], int minOut);
    Box BoxOf(const CoverBuffer::TileBox& t) const;
    static Box Around(const Box& a, const Box& b);
    static int64_t AreaOf(const Box& b);

    // The batch, view, facts, policy and figures of the run under way.
    HeldBatch* b_ = nullptr;
    const ViewState* view_ = nullptr;
    const ContextFacts* facts_ = nullptr;
    OccludedPolicy* policy_ = nullptr;
    Stats* stats_ = nullptr;

    std::vector<window_geometry::Projected> projected_;  // of verts
    CoverBuffer cover_;
    OccluderWork work_[2];
    CoverBuffer helperCover_;  // the helper's half, before it joins cover_
    std::unique_ptr<HelperThread> helper_;  // started at the first batch that uses it
    std::vector<Record> split_;  // the records as LeaveOutOccluded splits them, before they swap
    std::vector<Verdict> verdicts_;     // per triangle of the records, in order
    std::vector<size_t> firstVerdict_;  // per record: its first triangle's verdict
};

}  // namespace ts::batching
