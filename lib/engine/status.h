// Results that carry a failure, shared by the library's entry points.
#pragma once
#include <string>

#include "nongauss/nongauss.h"

namespace nongauss {

// What a std::bad_alloc becomes: memory refused outside the toolkit's own
// allocators, which name themselves.
inline constexpr const char* out_of_memory_message = "out of memory";

Result failed_result(Status status, std::string message);

}  // namespace nongauss
