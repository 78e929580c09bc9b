#include "engine/estimate.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/sort.h"

namespace nongauss {

namespace {

// The centre of d[1..K]: the mean, or with `median` the median after sorting
// d ascending in place. K = 0 gives 0/0, not a number, also for the median.
double centre_of(Vector d, long K, bool median) {
  if (median && K > 0) {
    sort(static_cast<std::uint32_t>(K), d);
    if (K % 2 == 1) return d[(K + 1) / 2];
    return (d[K / 2 + 1] + d[K / 2]) * 0.5;
  }
  const double* v = d.at(1);
  double sum = 0.0;
  for (long i = 0; i < K; ++i) sum += v[i];
  return sum / static_cast<double>(K);
}

// The increments within 1e-12 of the largest, from their logarithms, given
// s1 (their sum) and the least and largest of them: none unless every
// logarithm is finite or minus infinity (s1 is then finite or -inf, never
// +inf or not a number).
template <typename Logs>
long small_increment_count(double s1, double least, double largest, long K, Logs log_at) {
  if (!(std::isfinite(s1) || s1 == -HUGE_VAL)) return 0;
  const double bound = largest + kLogSmallIncrement;
  if (!(least <= bound)) return 0;
  long count = 0;
  for (long i = 0; i < K; ++i) count += log_at(i) <= bound;
  return count;
}

}  // namespace

Estimate estimate_from_sums(double s2, double s3, double count) {
  const double lambda2 = s2 / count - kLogGaussVariance;
  Estimate e;
  e.mu3 = s3 / count + kLogGaussSkew;
  // A lambda2 that is not a number fails the comparison and gives 0.
  e.lambda = lambda2 > 0 ? std::sqrt(lambda2) : 0.0;
  e.lambda2 = lambda2;
  return e;
}

double increments_centre(Vector d, long K, bool median) { return centre_of(d, K, median); }

double centre_increments(Vector d, long K, bool median) {
  const double centre = centre_of(d, K, median);
  double* v = d.at(1);
  for (long i = 0; i < K; ++i) v[i] = v[i] - centre;
  return centre;
}

Estimate log_moments_of_stored_logs(const double* logs, long K, double s1) {
  const double count = static_cast<double>(K);
  const double c1 = s1 / count;
  double s2 = 0.0, s3 = 0.0;
  double least = HUGE_VAL, largest = -HUGE_VAL;
  for (long i = 0; i < K; ++i) {
    const double l = logs[i];
    const double t = l - c1;
    s2 = s2 + t * t;
    s3 = s3 + (t * t) * t;
    least = l < least ? l : least;
    largest = l > largest ? l : largest;
  }
  Estimate e = estimate_from_sums(s2, s3, count);
  e.increments = K;
  e.used = K;
  // ln|d| is -inf exactly when d is 0, and one -inf term makes s1 -inf or
  // not a number: a finite s1 means no zeros, and only then is the count
  // worth a pass.
  if (!std::isfinite(s1))
    for (long i = 0; i < K; ++i) e.zeros += logs[i] == -HUGE_VAL;
  e.small = small_increment_count(s1, least, largest, K, [logs](long i) { return logs[i]; });
  return e;
}

Estimate log_moment_estimate(Vector d, long K) {
  double* v = d.at(1);
  // The logarithms are independent of each other and of the running sum,
  // so the processor overlaps them; only the additions form a chain.
  double s1 = 0.0;
  for (long i = 0; i < K; ++i) {
    const double l = std::log(std::fabs(v[i]));
    v[i] = l;
    s1 += l;
  }
  return log_moments_of_stored_logs(v, K, s1);
}

Estimate centred_log_moment_estimate(Vector d, long K, bool median) {
  const double centre = centre_of(d, K, median);
  if (median) return log_moment_estimate_about_median(d, K, centre);
  return log_moment_estimate_about(d, K, centre);
}

Estimate log_moment_estimate_about_median(Vector d, long K, double centre) {
  if (K % 2 == 0) return log_moment_estimate_about(d, K, centre);
  // d[(K + 1) / 2] goes; those above it move down one place.
  double* v = d.at(1);
  const long middle = (K - 1) / 2;
  std::memmove(v + middle, v + middle + 1, static_cast<std::size_t>(K - 1 - middle) * sizeof(double));
  Estimate e = log_moment_estimate_about(d, K - 1, centre);
  e.increments = K;
  return e;
}

Estimate log_moment_estimate_about(Vector d, long K, double centre) {
  double* v = d.at(1);
  double s1 = 0.0;
  for (long i = 0; i < K; ++i) {
    const double l = std::log(std::fabs(v[i] - centre));
    v[i] = l;
    s1 += l;
  }
  return log_moments_of_stored_logs(v, K, s1);
}

Estimate log_moment_estimate_about(SplitIncrements d, double centre) {
  double s1 = 0.0;
  for (long i = 0; i < d.first_count; ++i) {
    const double l = std::log(std::fabs(d.first[i] - centre));
    d.first[i] = l;
    s1 += l;
  }
  for (long i = 0; i < d.last_count; ++i) {
    const double l = std::log(std::fabs(d.last[-i] - centre));
    d.last[-i] = l;
    s1 += l;
  }
  // The moments as log_moments_of_stored_logs forms them, over both runs.
  const long K = d.first_count + d.last_count;
  const double count = static_cast<double>(K);
  const double c1 = s1 / count;
  double s2 = 0.0, s3 = 0.0;
  double least = HUGE_VAL, largest = -HUGE_VAL;
  for (long i = 0; i < d.first_count; ++i) {
    const double l = d.first[i];
    const double t = l - c1;
    s2 = s2 + t * t;
    s3 = s3 + (t * t) * t;
    least = l < least ? l : least;
    largest = l > largest ? l : largest;
  }
  for (long i = 0; i < d.last_count; ++i) {
    const double l = d.last[-i];
    const double t = l - c1;
    s2 = s2 + t * t;
    s3 = s3 + (t * t) * t;
    least = l < least ? l : least;
    largest = l > largest ? l : largest;
  }
  Estimate e = estimate_from_sums(s2, s3, count);
  e.increments = K;
  e.used = K;
  if (!std::isfinite(s1)) {
    for (long i = 0; i < d.first_count; ++i) e.zeros += d.first[i] == -HUGE_VAL;
    for (long i = 0; i < d.last_count; ++i) e.zeros += d.last[-i] == -HUGE_VAL;
  }
  e.small = small_increment_count(s1, least, largest, K, [&d](long i) {
    return i < d.first_count ? d.first[i] : d.last[-(i - d.first_count)];
  });
  return e;
}

}  // namespace nongauss
