#pragma once
// A thread that runs one job at a time for its owner, beside the owner's own
// part: RunBeside returns once both are done. The thread lives as long as the
// object, named "sink-helper" (as top and /proc show it).

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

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
    // returns once both are done (also when `mine` throws).
    template <class Mine, class Theirs>
    void RunBeside(Mine&& mine, Theirs&& theirs) {
        using T = std::remove_reference_t<Theirs>;
        Start([](void* f) { (*static_cast<T*>(f))(); }, const_cast<void*>(static_cast<const void*>(&theirs)));
        struct Waiter {
            HelperThread* helper;
            ~Waiter() { helper->Wait(); }
        } waiter{this};
        mine();
    }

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
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }

    void Serve() {
        pthread_setname_np(pthread_self(), "sink-helper");
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || quit_; });
            if (quit_) return;
            lock.unlock();
            job_(arg_);
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job job_ = nullptr;
    void* arg_ = nullptr;
    bool busy_ = false, quit_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace ts
