#pragma once
// Counts the allocations a paint makes while counting is on: those of the
// calling thread and of the threads that work for it (the batching sink's
// helper, named "sink-helper"). Other threads, such as Qt's, allocate at any
// time and are not counted. It can also make the helper's next allocation
// fail. It replaces the global operator new and delete:
// include it in exactly one file of a test program.

#include <sys/prctl.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ts::test {

inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<size_t> g_allocations{0};
inline std::atomic<size_t> g_helperAllocations{0};
inline thread_local bool t_caller = false;
// The next allocation on a helper thread throws std::bad_alloc.
inline std::atomic<bool> g_failOnHelper{false};

// Whether the calling thread is a helper of the paint, by its name.
inline bool OnHelperThread() {
    char name[17] = {};
    return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, "sink-helper") == 0;
}

struct Allocations {
    size_t total = 0;   // on every thread of the paint
    size_t helper = 0;  // of them, on its helper threads
};

// Runs `f` and returns how many allocations it made on this thread and on
// the threads working for it.
template <class F>
Allocations AllocationsOf(F&& f) {
    g_allocations = 0;
    g_helperAllocations = 0;
    t_caller = true;
    g_countAllocations = true;
    f();
    g_countAllocations = false;
    t_caller = false;
    return {g_allocations.load(), g_helperAllocations.load()};
}

// The next allocation on a helper thread fails, as when memory runs out;
// whether that allocation is still to come.
inline void FailNextHelperAllocation() { g_failOnHelper = true; }
inline bool HelperFailurePending() { return g_failOnHelper; }

template <class F>
size_t AllocationsDuring(F&& f) {
    return AllocationsOf(std::forward<F>(f)).total;
}

}  // namespace ts::test

void* operator new(std::size_t size) {
    if (ts::test::g_failOnHelper.load(std::memory_order_relaxed) && ts::test::OnHelperThread() &&
        ts::test::g_failOnHelper.exchange(false))
        throw std::bad_alloc();
    if (ts::test::g_countAllocations.load(std::memory_order_relaxed)) {
        if (ts::test::t_caller) {
            ++ts::test::g_allocations;
        } else if (ts::test::OnHelperThread()) {
            ++ts::test::g_allocations;
            ++ts::test::g_helperAllocations;
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
