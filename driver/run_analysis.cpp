#include "driver/run_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/analysis.h"
#include "engine/estimate.h"
#include "input/read_series.h"
#include "numeric/arrays.h"

namespace nongauss {

void run_analysis(const RunSettings& settings) {
  // The name is kept whole, whatever its length, and printed unchanged.
  const std::string name = settings.data_file;
  const int N = read_series(name.c_str());
  if (N == 0) {
    // The reader has said why; nothing was read, so there is nothing to report.
    if (series.origin() != nullptr) release_vector(series, 1, 0);
    std::exit(1);
  }
  const Vector x = series;
  const int n = settings.scale_samples;

  // Subtracted from x[1..N] by estimate_at_scale, together with later steps.
  const double mean = series_mean(x, N);

  std::fprintf(stderr, "data length: %ld\n", static_cast<long>(N));
  std::fprintf(stderr, "scale: %ld (sampling freq = %ld)\n", static_cast<long>(settings.scale),
               static_cast<long>(settings.sampling_freq));

  // Room for 2(N - n) + 2 increments; N <= n - 2 makes the count negative and
  // the request is refused ("allocation failure in vector()").
  const long capacity = increment_capacity(N, n);
  const Vector d = vector(1, capacity);

  ScaleOptions options;
  options.scale_samples = n;
  options.trend_order = settings.trend_order;
  options.fit_method = settings.fit_method;
  options.backward = settings.backward;
  const Estimate e = estimate_at_scale(x, N, mean, options, settings.median, d, stderr);

  std::fprintf(stderr, "mu3 = %lf\n", e.mu3);
  std::fprintf(stderr, "output:\n");
  std::fprintf(stderr, "FILE_NAME\tSCALE\tlambda\n");
  std::printf("%s\t%ld\t%lf\n", name.c_str(), static_cast<long>(settings.scale), e.lambda);

  release_vector(series, 1, N);
  release_vector(d, 1, capacity);
  std::exit(0);
}

}  // namespace nongauss
