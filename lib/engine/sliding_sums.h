// Sums of n consecutive values, many at a time.
#pragma once

namespace nongauss {

// d[i] = ((0.0 + x[i]) + x[i+1]) + ... + x[i+n-1] for i = 0..count-1, on
// plain zero-based storage: x holds count + n - 1 values. Every sum is formed
// from +0.0 in exactly this order, so each d[i] is the double the one-at-a-time
// loop gives; only the interleaving of different sums changes. n >= 1.
// The widest instruction set the processor has is used.
void sliding_sums(const double* x, long count, int n, double* d);

// The same with a chosen instruction set, so that tests reach every variant.
enum class SumLanes { avx512, avx2, sse2 };
bool sum_lanes_available(SumLanes lanes);
void sliding_sums_with(SumLanes lanes, const double* x, long count, int n, double* d);

}  // namespace nongauss
