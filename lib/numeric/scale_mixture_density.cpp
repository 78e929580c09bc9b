#include "numeric/scale_mixture_density.h"

#include <gsl/gsl_integration.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace nongauss {

namespace {

constexpr int kNodes = 100;

struct HermiteRule {
  std::vector<double> nodes, weights;  // for the weight exp(-u^2)
};

// Made once, on first use (a static's initialisation is thread-safe). GSL
// allocates a few kilobytes for it; its error handler would end the process
// only if even that were refused.
const HermiteRule& hermite_rule() {
  static const HermiteRule rule = [] {
    HermiteRule r;
    gsl_integration_fixed_workspace* w =
        gsl_integration_fixed_alloc(gsl_integration_fixed_hermite, kNodes, 0.0, 1.0, 0.0, 0.0);
    const double* nodes = gsl_integration_fixed_nodes(w);
    const double* weights = gsl_integration_fixed_weights(w);
    r.nodes.assign(nodes, nodes + kNodes);
    r.weights.assign(weights, weights + kNodes);
    gsl_integration_fixed_free(w);
    return r;
  }();
  return rule;
}

double gaussian(double x, double sigma) {
  const double z = x / sigma;
  return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

// The integrand N(s; -lambda2, lambda2) N(x; 0, e^{2s}).
double integrand(double s, double x, double lambda2) {
  const double d = s + lambda2;
  return std::exp(-d * d / (2.0 * lambda2)) / std::sqrt(2.0 * std::numbers::pi * lambda2) * gaussian(x, std::exp(s));
}

}  // namespace

double scale_mixture_density(double x, double lambda2) {
  if (!(lambda2 > 0.0)) return gaussian(x, 1.0);
  // The log of the integrand is h(s) = -(s + lambda2)^2 / (2 lambda2) - s
  // - x^2 e^{-2s} / 2 + const, concave; Newton's method finds its peak m.
  // Far in the tails the peak lies far from -lambda2, where a rule centred
  // on the log-normal alone would have no nodes.
  const double x2 = x * x;
  double m = -lambda2;
  for (int i = 0; i < 200; ++i) {
    const double e = x2 * std::exp(-2.0 * m);
    const double slope = -(m + lambda2) / lambda2 - 1.0 + e;
    const double curvature = -1.0 / lambda2 - 2.0 * e;
    const double step = slope / curvature;
    m -= step;
    if (std::fabs(step) <= 1e-15 * (1.0 + std::fabs(m))) break;
  }
  // s = m + sqrt(2) tau u with tau^2 = -1 / h''(m): the integrand becomes
  // exp(-u^2) times a function close to constant near the peak.
  const double tau = 1.0 / std::sqrt(1.0 / lambda2 + 2.0 * x2 * std::exp(-2.0 * m));
  const HermiteRule& rule = hermite_rule();
  double sum = 0.0;
  for (int i = 0; i < kNodes; ++i) {
    const double u = rule.nodes[i];
    const double value = integrand(m + std::numbers::sqrt2 * tau * u, x, lambda2);
    if (value > 0.0) sum += rule.weights[i] * std::exp(u * u) * value;
  }
  return std::numbers::sqrt2 * tau * sum;
}

}  // namespace nongauss
