#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// d[i] = x[i] + x[i+1] + ... + x[i+n-1] for i = 1..N-n+1, each summed from
// 0 in that order, many side by side in vector registers (see
// sliding_sums). Returns K = N - n + 1.
int plain_increments_blocked(Vector x, int N, int n, Vector d);

}  // namespace nongauss
