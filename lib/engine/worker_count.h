// How many worker threads an analysis of many scales starts.
#pragma once
#include <cstddef>

namespace nongauss {

// At most `jobs` (at least 1) and at most `tasks`, and few enough that
// buffers of largest_capacity + 1 doubles each fit together in half the
// physical memory; never below 1.
unsigned scan_worker_count(unsigned jobs, std::size_t tasks, long largest_capacity);

}  // namespace nongauss
