#include "driver/analysis.h"

#include "driver/detrended_increments.h"
#include "driver/increments.h"

namespace nongauss {

void remove_mean(Vector x, int N) {
  double sum = 0.0;
  for (int i = 1; i <= N; ++i) sum += x[i];
  const double mean = sum / static_cast<double>(N);
  for (int i = 1; i <= N; ++i) x[i] = x[i] - mean;
}

bool series_long_enough(int N, const ScaleOptions& options) {
  const int n = options.scale_samples;
  if (increment_capacity(N, n) <= 0) return false;
  if (options.trend_order + 1 >= 2) return static_cast<long>(N) >= 2L * n;
  return true;
}

int build_increments(Vector x, int N, const ScaleOptions& options, Vector d, std::FILE* progress) {
  const int n = options.scale_samples;
  const int ma = options.trend_order + 1;
  if (ma >= 2) return detrended_increments(x, N, n, ma, options.fit_method, options.backward, d, progress);
  if (progress) std::fprintf(progress, "WITHOUT detrending\n");
  return plain_increments(x, N, n, d);
}

}  // namespace nongauss
