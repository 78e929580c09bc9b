// The statistics of the surrogates' values at one scale.
#pragma once
#include <vector>

namespace nongauss {

// The median: the middle value, or the mean of the two middle ones; NaN
// for no values.
double median_of(std::vector<double> values);

// The k-th smallest with k = ceil(level (S + 1)), within 1..S, of S values;
// NaN for none. A tolerance absorbs the rounding of level (S + 1).
double upper_quantile(std::vector<double> values, double level);

// lambda2 values this close are taken as equal: well above the rounding
// of a variance of logarithms summed in another order, well below any
// difference a test could rest on.
inline constexpr double kTieTolerance = 1e-9;

// (1 + #{surrogate lambda2 >= observed}) / (S + 1), a surrogate within
// kTieTolerance below the observed value, or not a number, counting as at
// least as large; NaN when the observed value is not a number.
double p_value(const std::vector<double>& surrogate_lambda2, double observed);

}  // namespace nongauss
