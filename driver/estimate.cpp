#include "driver/estimate.h"

#include <cmath>

#include "numeric/sort.h"

namespace nongauss {

double centre_increments(Vector d, int K, bool median) {
  double centre;
  if (median && K > 0) {
    sort(static_cast<unsigned>(K), d);
    if (K % 2 == 1)
      centre = d[(K + 1) / 2];
    else
      centre = (d[K / 2 + 1] + d[K / 2]) * 0.5;
  } else {
    // Also the K = 0 median: 0/0, not a number, as for the mean.
    double sum = 0.0;
    for (int i = 1; i <= K; ++i) sum += d[i];
    centre = sum / static_cast<double>(K);
  }
  for (int i = 1; i <= K; ++i) d[i] = d[i] - centre;
  return centre;
}

Estimate log_moment_estimate(Vector d, int K) {
  const double count = static_cast<double>(K);
  double s1 = 0.0;
  for (int i = 1; i <= K; ++i) s1 += std::log(std::fabs(d[i]));
  const double c1 = s1 / count;
  double s2 = 0.0, s3 = 0.0;
  for (int i = 1; i <= K; ++i) {
    const double t = std::log(std::fabs(d[i])) - c1;
    s2 = s2 + t * t;
    s3 = s3 + (t * t) * t;
  }
  const double lambda2 = s2 / count - kLogGaussVariance;
  Estimate e;
  e.mu3 = s3 / count + kLogGaussSkew;
  // A lambda2 that is not a number fails the comparison and gives 0.
  e.lambda = lambda2 > 0 ? std::sqrt(lambda2) : 0.0;
  return e;
}

}  // namespace nongauss
