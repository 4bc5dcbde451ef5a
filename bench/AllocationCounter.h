#pragma once

#include <cstdint>

namespace brennix::bench {

// Heap allocations made by this process so far. The benchmark program
// replaces the global operator new once (AllocationCounter.cpp) for every
// benchmark: a second replacement in another file would not link.
std::uint64_t allocation_count();

}  // namespace brennix::bench
