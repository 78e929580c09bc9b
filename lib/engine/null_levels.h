// Null levels and intervals for the rows of a multi-scale analysis.
#pragma once
#include <span>
#include <vector>

#include "nongauss/nongauss.h"

namespace nongauss {

// For settings.surrogates = S > 0: S surrogates of the series (of
// settings.surrogate_kind; phase surrogates copy the segment whose ends
// match, see matched_segment, IAAFT ones the whole series, whose values
// they keep), each analysed at every scale with the same options;
// each ok row gets null_median and null_hi (the median and the
// settings.level quantile of the surrogates' lambda) and
//   p_value = (1 + #{surrogate lambda2 >= the row's lambda2}) / (S + 1),
// ties within 1e-9 counting as at least as large.
// For settings.bootstrap = B > 0: each ok row gets [lambda_lo, lambda_hi],
// the basic interval at settings.level of the moving-block bootstrap of
// the increments' log-amplitudes, mapped from lambda2 to lambda.
//
// rows[k] is the row of settings.scales[k], already analysed; rows whose
// status is not ok are left alone. `centred` is the series less its mean
// (remove_mean), which the bootstrap's increments are formed from. With S < 0, B < 0 or a level outside
// (0, 1) the ok rows get invalid_option; with a NaN or infinite value in
// the series, non_finite; each with a message. The work is spread over
// settings.jobs threads; the numbers depend on settings.seed only.
// settings.step_done is called once per surrogate and once per row
// bootstrapped, from the worker threads.
void add_null_levels(std::span<const double> series, std::span<const double> centred, const ScanSettings& settings,
                     std::vector<Result>& rows);

}  // namespace nongauss
