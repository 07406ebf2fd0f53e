#pragma once
// The system calls the field save goes through. Tests swap in failing ones to
// see that an interrupted save leaves the previous file alone.

#include <sys/types.h>

#include <cstddef>

namespace ts::detail {

struct FieldSaveCalls {
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

// The calls in use; the process starts with ::write, ::fsync and ::rename.
FieldSaveCalls& FieldSaveOps();

}  // namespace ts::detail
