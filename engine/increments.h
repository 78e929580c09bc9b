#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// d[i] = x[i] + x[i+1] + ... + x[i+n-1] for i = 1..N-n+1, each summed from
// 0 in that order. Returns K = N - n + 1. The straightforward loop.
int plain_increments(Vector x, int N, int n, Vector d);

// The same increments, bit for bit, computed many side by side in vector
// registers (see sliding_sums). The run uses this one.
int plain_increments_blocked(Vector x, int N, int n, Vector d);

}  // namespace nongauss
