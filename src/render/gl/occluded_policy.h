#pragma once
// Where the occluded rule pays (see occluded_policy.cpp): a policy over the
// rule, not a rule of its own; it never changes a picture, only how often the
// rule is tried and how much a scissor box must leave out to be drawn.

namespace ts::batching {

class OccludedPolicy {
public:
    // wherePays: the program's policy; otherwise the rule runs in every
    // batch and every box that leaves out a tile is drawn (the tests).
    explicit OccludedPolicy(bool wherePays) : wherePays_(wherePays) {}

    bool wherePays() const { return wherePays_; }
    // Whether to try the rule in this batch.
    bool Pays();
    // The rule left out `area` square pixels in `seconds` of the painting
    // thread.
    void Judge(double area, double seconds);
    // How many tiles a triangle's scissor box must leave out.
    int MinTilesBoxedOut();
    // The cores the process may run on.
    unsigned Cores();

private:
    double RasterThreads();

    bool wherePays_;
    double rasterThreads_ = 0;  // 0: not yet counted
    unsigned cores_ = 0;        // 0: not yet counted
    int poor_ = 0;  // batches in a row where it cost more than it saved
    int rest_ = 0;  // batches left before it is tried again
};

}  // namespace ts::batching
