// The toolkit's arrays (numeric/arrays.h) and the reader's series block
// take their memory through these three routines, so that a test build can
// make any chosen one of those requests fail (see heap.cpp). Other memory
// does not pass here: the C library's streams, and the standard containers
// (the number scanner's buffer, file names, analyse's copy of the caller's
// series, the scan's rows and workers' buffers), whose refusals are
// bad_alloc.
#pragma once
#include <cstddef>

namespace nongauss {

// Returns nullptr when the request is refused.
void* heap_request(std::size_t bytes);
// Resizes a block from heap_request; on refusal returns nullptr and leaves
// the old block untouched.
void* heap_resize(void* block, std::size_t bytes);
void heap_release(void* block);

#ifdef NONGAUSS_FAULT_INJECTION
// Fault-injection builds: refuse the `number`-th request from now on
// (counted from 1; below 1: none), and the count of requests so far.
void refuse_heap_request(long number);
long heap_requests_so_far();
#endif

}  // namespace nongauss
