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

// The block length of the joint resamples of N samples whose largest
// fitted increment spans n_max samples: at least 4 n_max, so that a block
// holds the overlap of that scale's increments several times over, and at
// least N^(1/3); at most N.
long slope_block_length(long N, long n_max);

}  // namespace nongauss
