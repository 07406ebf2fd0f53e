#pragma once
// Counts the allocations the calling thread makes while counting is on (other
// threads, such as Qt's, allocate at any time). It replaces the global
// operator new and delete: include it in exactly one file of a test program.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace ts::test {

inline thread_local bool t_countAllocations = false;
inline thread_local size_t t_allocations = 0;

// Runs `f` and returns how many allocations it made on this thread.
template <class F>
size_t AllocationsDuring(F&& f) {
    t_allocations = 0;
    t_countAllocations = true;
    f();
    t_countAllocations = false;
    return t_allocations;
}

}  // namespace ts::test

void* operator new(std::size_t size) {
    if (ts::test::t_countAllocations) ++ts::test::t_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
