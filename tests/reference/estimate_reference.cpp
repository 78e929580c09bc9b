// The two-pass estimate, each logarithm taken twice, that the one-logarithm
// estimate is held to; kept out of the installed library.
#include <cmath>
#include <vector>

#include "reference/estimate_reference.h"

namespace nongauss {

Estimate log_moment_estimate_reference(Vector d, long K) {
  const double count = static_cast<double>(K);
  double s1 = 0.0;
  for (long i = 1; i <= K; ++i) s1 += std::log(std::fabs(d[i]));
  const double c1 = s1 / count;
  double s2 = 0.0, s3 = 0.0;
  for (long i = 1; i <= K; ++i) {
    const double t = std::log(std::fabs(d[i])) - c1;
    s2 = s2 + t * t;
    s3 = s3 + (t * t) * t;
  }
  Estimate e = estimate_from_sums(s2, s3, count);
  e.increments = K;
  e.used = K;
  for (long i = 1; i <= K; ++i) e.zeros += d[i] == 0.0;
  bool finite = true;
  double largest = 0.0;
  for (long i = 1; i <= K; ++i) {
    finite = finite && std::isfinite(d[i]);
    if (std::fabs(d[i]) > largest) largest = std::fabs(d[i]);
  }
  if (finite)
    for (long i = 1; i <= K; ++i) e.small += std::fabs(d[i]) <= 1e-12 * largest;
  return e;
}

Estimate centred_estimate_reference(Vector d, long K, bool median) {
  centre_increments(d, K, median);
  if (!median || K % 2 == 0) return log_moment_estimate_reference(d, K);
  std::vector<double> rest;
  for (long i = 1; i <= K; ++i)
    if (i != (K + 1) / 2) rest.push_back(d[i]);
  Estimate e = log_moment_estimate_reference(Vector(rest.data(), 1), K - 1);
  e.increments = K;
  return e;
}

}  // namespace nongauss
