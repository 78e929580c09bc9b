#include "engine/increments.h"

#include "engine/detrended_increments.h"
#include "engine/sliding_sums.h"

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

int plain_increments_blocked(Vector x, int N, int n, Vector d) {
  const int K = N - n + 1;
  if (K > 0) sliding_sums(x.at(1), K, n, d.at(1));
  return K;
}

long build_increments(Vector x, int N, const ScaleOptions& options, Vector d, Progress progress,
                      int* dropped_terms) {
  const int n = options.scale_samples;
  const int ma = options.trend_order + 1;
  if (ma >= 2) return detrended_increments(x, N, n, ma, options.fit, options.backward, d, progress, dropped_terms);
  report_progress(progress, "WITHOUT detrending\n");
  return plain_increments_blocked(x, N, n, d);
}

}  // namespace nongauss
