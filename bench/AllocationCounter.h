#pragma once

#include <cstdint>

namespace brennix::bench {

// Heap allocations made by this process so far. The benchmark program
// replaces the global operator new once (AllocationCounter.cpp) for every
// benchmark: a second replacement in another file would not link.
std::uint64_t allocation_count();
// The bytes those allocations asked for. Qt allocates its strings, images and
// containers with malloc and not through operator new: they are not counted.
std::uint64_t allocated_bytes();

}  // namespace brennix::bench
