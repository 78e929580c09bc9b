// The straightforward two-pass estimate that the one-logarithm estimate is
// held to, bit for bit.
#pragma once
#include "engine/estimate.h"

namespace nongauss {

// log_moment_estimate, taking each logarithm twice and leaving d unchanged;
// `small` counted on the increments themselves: |d| <= 1e-12 * max |d|
// when every d is finite.
Estimate log_moment_estimate_reference(Vector d, long K);

// centre_increments(d, K, median), then the estimate of the increments that
// enter the sums: with the median and K odd, all but the one at the
// median's place (d[(K + 1) / 2] once sorted), in sorted order.
Estimate centred_estimate_reference(Vector d, long K, bool median);

}  // namespace nongauss
