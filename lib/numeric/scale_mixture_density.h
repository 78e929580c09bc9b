// The density of a log-normal scale mixture of Gaussians (Castaing, Gagne
// and Hopfinger, Physica D 46, 177, 1990): the increments of a cascade,
// Gaussian at a variance that is itself log-normal,
//
//   P(x) = integral N(s; -lambda2, lambda2) N(x; 0, exp(2 s)) ds,   s = ln sigma,
//
// which has unit variance for every lambda2 and is the Gaussian at
// lambda2 = 0. lambda2 is the variance of ln sigma, the lambda^2 of the
// estimate.
#pragma once

namespace nongauss {

// P(x) at lambda2; lambda2 <= 0 gives the standard Gaussian density.
// Gauss-Hermite quadrature in s with 100 nodes, centred on the peak of the
// integrand and scaled to its curvature there: within 1e-11 relative of an
// adaptive integral for lambda2 in [1e-4, 4] and |x| <= 40. Safe to call
// from many threads.
double scale_mixture_density(double x, double lambda2);

}  // namespace nongauss
