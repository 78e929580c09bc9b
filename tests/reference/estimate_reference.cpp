// The two-pass estimate, each logarithm taken twice, that the one-logarithm
// estimate is held to; kept out of the installed library.
#include <cmath>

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
  for (long i = 1; i <= K; ++i) e.zeros += d[i] == 0.0;
  return e;
}

}  // namespace nongauss
