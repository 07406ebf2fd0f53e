#pragma once
// A timer whose interval is an unsigned 32-bit count of milliseconds, as the
// frame clock's labels change it: an interval of 0 stops the timer until the
// interval changes again, and an interval too long for the event loop's timers
// never fires in practice.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace ts {

class IntervalTimer : public QObject {
    Q_OBJECT
public:
    IntervalTimer(uint32_t intervalMs, std::function<void()> onTick, QObject* parent = nullptr);
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t intervalMs);
    bool IsRunning() const;

private:
    QTimer timer_;
    uint32_t interval_;
    std::function<void()> onTick_;
};

}  // namespace ts
