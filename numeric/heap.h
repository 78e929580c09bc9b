// The toolkit's arrays (numeric/arrays.h) and the reader's series block
// take their memory through these three routines, so that a test build can
// make any chosen one of those requests fail (see heap.cpp). Other memory
// does not pass here: the C library's streams, the number scanner's buffer
// and token, the run's copy of the file name, the scan's tables and
// workers' buffers (standard containers, whose refusals are bad_alloc).
#pragma once
#include <cstddef>

namespace nongauss {

// Returns nullptr when the request is refused.
void* heap_request(std::size_t bytes);
// Resizes a block from heap_request; on refusal returns nullptr and leaves
// the old block untouched.
void* heap_resize(void* block, std::size_t bytes);
void heap_release(void* block);

}  // namespace nongauss
