#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// pi^2/8 and 7*zeta(3)/4: the variance and the negated third cumulant of
// ln|Z| for a zero-mean Gaussian Z.
inline constexpr double kLogGaussVariance = 1.2337005501361697;
inline constexpr double kLogGaussSkew = 2.10359958052929;

// Subtracts the centre of d[1..K] from every d[i] and returns the centre:
// the mean, or with `median` the median (d is then left sorted ascending).
// K = 0 gives a centre that is not a number and touches nothing.
double centre_increments(Vector d, int K, bool median);

struct Estimate {
  double mu3;     // third central moment of ln|d| plus 7*zeta(3)/4
  double lambda;  // sqrt(variance of ln|d| - pi^2/8), or 0 when not positive
};

// The log-amplitude cumulant estimate of centred increments d[1..K].
Estimate log_moment_estimate(Vector d, int K);

}  // namespace nongauss
