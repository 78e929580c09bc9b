// The moving-block bootstrap (Kuensch 1989) of lambda2 = variance of
// ln|d| - pi^2/8, over the log-amplitudes of the increments in time order.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace nongauss {

// The block length for K increments spanning n samples each: overlapping
// increments up to n - 1 apart share samples, so a block holds at least
// two spans, and at least K^(1/3) increments (the order of the usual
// rule for variances), but no more than K.
long bootstrap_block_length(long K, long n);

// B resampled lambda2 values: each resample joins ceil(K / block) blocks of
// `block` consecutive logs[i], with starts drawn uniformly from 0 .. K - block,
// cut to K values. The values come from the random stream `stream` under
// `seed`, so the same arguments give the same bits on any thread.
std::vector<double> block_bootstrap_lambda2(std::span<const double> logs, long block, int B, std::uint64_t seed,
                                            std::uint64_t stream);

struct Interval {
  double lo;
  double hi;
};

// The equal-tailed order statistics of the B values at `level`: the k-th
// and (B + 1 - k)-th smallest with k = floor((B + 1)(1 - level) / 2), at
// least 1 (Davison & Hinkley 1997, section 5.2). Not-a-number values sort last.
Interval bootstrap_quantiles(std::vector<double> values, double level);

// The basic bootstrap interval (Davison & Hinkley 1997, eq. 5.6) for
// lambda2 from its estimate and the quantiles of its resampled values:
// [2 estimate - q_hi, 2 estimate - q_lo].
Interval basic_interval(double estimate, Interval quantiles);

// lambda = sqrt(lambda2) when positive, else 0, applied to both ends.
Interval lambda_of_lambda2(Interval lambda2);

}  // namespace nongauss
