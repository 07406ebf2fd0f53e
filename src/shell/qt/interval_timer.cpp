#include "shell/qt/interval_timer.h"

#include <climits>
#include <utility>

namespace ts {

namespace {
// The longest interval QTimer takes (about 24.8 days). Longer intervals are
// held at this one, as the platform's own timers do; either way they never
// fire in practice.
constexpr uint32_t kLongestInterval = static_cast<uint32_t>(INT_MAX);
}  // namespace

IntervalTimer::IntervalTimer(uint32_t intervalMs, std::function<void()> onTick, QObject* parent)
    : QObject(parent), interval_(intervalMs), onTick_(std::move(onTick)) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTick_) onTick_();
    });
    if (interval_ != 0)
        timer_.start(static_cast<int>(interval_ < kLongestInterval ? interval_ : kLongestInterval));
}

void IntervalTimer::SetInterval(uint32_t intervalMs) {
    if (intervalMs == interval_) return;  // no change: the count goes on
    interval_ = intervalMs;
    if (interval_ == 0) {
        timer_.stop();
        return;
    }
    // A new interval starts the count afresh.
    timer_.start(static_cast<int>(interval_ < kLongestInterval ? interval_ : kLongestInterval));
}

bool IntervalTimer::IsRunning() const { return timer_.isActive(); }

}  // namespace ts
