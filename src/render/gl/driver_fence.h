#pragma once
// Whether the driver has done everything sent to the current context up to
// a point: a fence after the calls (glFenceSync), the driver started on
// them at once (glFlush), and waits of a bounded time for it. The view uses
// it to present a frame as soon as the driver has rasterised it, unless the
// next frame's work comes first.

#include <chrono>

namespace ts {

class DriverFence {
public:
    DriverFence() = default;
    DriverFence(const DriverFence&) = delete;
    DriverFence& operator=(const DriverFence&) = delete;
    ~DriverFence();  // with the context of its Start() current, if it was started

    // A fence after everything sent so far, and the driver started on it.
    void Start();
    // Whether the driver has passed the fence, waiting at most `timeout`;
    // true when no fence is set (or the context offers none).
    bool Passed(std::chrono::microseconds timeout);
    // Forgets the fence.
    void Clear();

private:
    void* sync_ = nullptr;  // a GLsync
};

}  // namespace ts
