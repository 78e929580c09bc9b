// The slope of lambda2 against ln W (nongauss.h: fit_cascade_slope,
// cascade_slope) and the pieces its interval is made of.
#pragma once
#include <span>

#include "nongauss/nongauss.h"

namespace nongauss {

struct LineFit {
  double slope = not_computed;      // of y against x
  double intercept = not_computed;  // y at x = 0
};

// The ordinary least-squares line through (x[k], y[k]): the means summed
// from 0 in index order, then slope = sum (x - mean x)(y - mean y) /
// sum (x - mean x)^2. NaN for fewer than 2 points or no spread in x.
LineFit least_squares_line(std::span<const double> x, std::span<const double> y);

}  // namespace nongauss
