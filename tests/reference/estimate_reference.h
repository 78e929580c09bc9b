// The straightforward two-pass estimate that the one-logarithm estimate is
// held to, bit for bit.
#pragma once
#include "engine/estimate.h"

namespace nongauss {

// log_moment_estimate, taking each logarithm twice and leaving d unchanged.
Estimate log_moment_estimate_reference(Vector d, long K);

}  // namespace nongauss
