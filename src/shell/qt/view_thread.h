#pragma once
// The thread that holds the view's context while the view paints: it runs
// the jobs it is given one at a time, in the order given. A job is either
// handed over (the thread that gave it goes on) or run while the giver waits
// for it. A job handed over that throws makes the next wait throw that
// error on the giver's side, as if the job had been run there.

#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace ts {

class ViewThread final : public QThread {
public:
    ViewThread();
    ~ViewThread() override;  // runs what it was given, then ends

    // Hands `job` over and returns at once.
    void Post(std::function<void()> job);
    // Waits until every job given so far has run; then throws the first
    // error of a job handed over since the last wait, if any.
    void Wait();
    // Runs `job` after every job given so far and waits for it; its error,
    // or an earlier job's, is thrown here.
    void Run(std::function<void()> job);
    // Whether every job given so far has run.
    bool Idle();
    // Throws the first error of a job handed over since the last wait, if
    // any, without waiting.
    void ThrowFailure();

protected:
    void run() override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool ending_ = false;
    std::exception_ptr error_;
};

}  // namespace ts
