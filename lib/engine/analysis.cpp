#include "engine/analysis.h"

#include <cmath>

#include "engine/detrended_increments.h"
#include "engine/increments.h"

namespace nongauss {

double series_mean(Vector x, int N) {
  const double* v = x.at(1);
  double sum = 0.0;
  for (long i = 0; i < N; ++i) sum += v[i];
  return sum / static_cast<double>(N);
}

void remove_mean(Vector x, int N) {
  const double mean = series_mean(x, N);
  double* v = x.at(1);
  for (long i = 0; i < N; ++i) v[i] = v[i] - mean;
}

bool series_long_enough(int N, const ScaleOptions& options) {
  const int n = options.scale_samples;
  if (increment_capacity(N, n) <= 0) return false;
  if (options.trend_order + 1 >= 2) return static_cast<long>(N) >= 2L * n;
  return true;
}

long build_increments(Vector x, int N, const ScaleOptions& options, Vector d, Progress progress) {
  const int n = options.scale_samples;
  const int ma = options.trend_order + 1;
  if (ma >= 2) return detrended_increments(x, N, n, ma, options.fit, options.backward, d, progress);
  report_progress(progress, "WITHOUT detrending\n");
  return plain_increments_blocked(x, N, n, d);
}

namespace {

// Unit scale without detrending, mean centring: d[i] = 0.0 + (x[i] - mean),
// formed afresh in each pass instead of stored, since that costs less than
// writing and reading back a buffer. The three passes are the centre's sum,
// the logarithms (stored over x), and the moments.
Estimate unit_scale_mean_centred_estimate(Vector x, int N, double mean) {
  double* v = x.at(1);
  double sum = 0.0;
  for (long i = 0; i < N; ++i) sum += 0.0 + (v[i] - mean);
  const double centre = sum / static_cast<double>(N);
  double s1 = 0.0;
  for (long i = 0; i < N; ++i) {
    const double l = std::log(std::fabs((0.0 + (v[i] - mean)) - centre));
    v[i] = l;
    s1 += l;
  }
  return log_moments_of_stored_logs(v, N, s1);
}

}  // namespace

Estimate estimate_at_scale(Vector x, int N, double mean, const ScaleOptions& options, bool median, Vector d,
                           Progress progress) {
  const int n = options.scale_samples;
  const bool plain = options.trend_order + 1 < 2;
  if (plain && n == 1) {
    report_progress(progress, "WITHOUT detrending\n");
    if (!median) return unit_scale_mean_centred_estimate(x, N, mean);
    // The increments d[i] = 0.0 + x[i], in x's own storage.
    double* v = x.at(1);
    for (long i = 0; i < N; ++i) v[i] = 0.0 + (v[i] - mean);
    return centred_log_moment_estimate(x, N, true);
  }
  if (!plain) {
    // The increments go into x behind the profile wherever they can, which
    // spares the kernel mapping d's fresh pages and the cache their writes:
    // all of them when the backward pass does not run; otherwise the
    // backward pass's, from x's end downwards, and the forward ones into d.
    // The median sorts the increments, which must then be in one run.
    const ScaleOptions& o = options;
    const Vector out = backward_pass_runs(N, n, o.backward) ? d : x;
    if (median) {
      const long K = detrended_increments_less_mean(x, N, mean, n, o.trend_order + 1, o.fit, o.backward,
                                                    out, progress);
      return centred_log_moment_estimate(out, K, true);
    }
    // The mean of the increments is summed as they are made.
    double sum = 0.0;
    long in_x = 0;
    const long K = detrended_increments_less_mean(x, N, mean, n, o.trend_order + 1, o.fit, o.backward, out,
                                                  progress, &sum, &in_x);
    return log_moment_estimate_about(SplitIncrements{out.at(1), K - in_x, x.at(N), in_x},
                                     sum / static_cast<double>(K));
  }
  double* v = x.at(1);
  for (long i = 0; i < N; ++i) v[i] = v[i] - mean;
  const long K = build_increments(x, N, options, d, progress);
  return centred_log_moment_estimate(d, K, median);
}

}  // namespace nongauss
