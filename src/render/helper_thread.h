#pragma once
// A thread that runs one job at a time for its owner, beside the owner's own
// part: RunBeside returns once both are done, and throws what either threw.
// The thread lives as long as the object, named "sink-helper" (as top and
// /proc show it). Standard library and POSIX threads only.

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace ts {

class HelperThread {
public:
    HelperThread() : thread_([this] { Serve(); }) {}
    ~HelperThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Runs `theirs()` on the helper while the calling thread runs `mine()`;
    // returns once both are done. When either throws, the exception reaches
    // the caller once both are done (the caller's own when both throw), and
    // the helper stays ready for the next job.
    template <class Mine, class Theirs>
    void RunBeside(Mine&& mine, Theirs&& theirs) {
        using T = std::remove_reference_t<Theirs>;
        Start([](void* f) { (*static_cast<T*>(f))(); }, const_cast<void*>(static_cast<const void*>(&theirs)));
        try {
            mine();
        } catch (...) {
            Wait();
            throw;
        }
        if (std::exception_ptr failed = Wait()) std::rethrow_exception(failed);
    }

    // Jobs the helper has run.
    unsigned long jobs() const { return jobs_; }

private:
    using Job = void (*)(void* arg);

    // Starts `job(arg)`; the previous job must have been waited for.
    void Start(Job job, void* arg) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            arg_ = arg;
            busy_ = true;
        }
        wake_.notify_all();
    }
    // Waits for the job; what it threw, if it threw.
    std::exception_ptr Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        ++jobs_;
        return std::exchange(failed_, nullptr);
    }

    void Serve() {
        pthread_setname_np(pthread_self(), "sink-helper");
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || quit_; });
            if (quit_) return;
            lock.unlock();
            std::exception_ptr failed;
            try {
                job_(arg_);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            failed_ = failed;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job job_ = nullptr;
    void* arg_ = nullptr;
    std::exception_ptr failed_;
    unsigned long jobs_ = 0;  // the owner's thread alone reads and writes it
    bool busy_ = false, quit_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace ts
