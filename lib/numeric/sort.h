#pragma once
#include <cstdint>

#include "numeric/arrays.h"

namespace nongauss {

// Sorts arr[1..n] into ascending order in place (iterative quicksort,
// median-of-three pivot, straight insertion below 8 elements). Not stable.
// A count of 0 returns at once.
void sort(std::uint32_t n, Vector arr);

}  // namespace nongauss
