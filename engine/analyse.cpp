// The library's one-scale analysis: the command line's run without its
// file and its report, with every failure returned as a status.
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/estimate.h"
#include "engine/option_limits.h"
#include "engine/status.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"
#include "numeric/block_scope.h"
#include "numeric/fatal_error.h"

namespace nongauss {

Result analyse_consuming(std::span<double> series, const Options& options, const ProgressLines& progress) {
  const LimitedOptions limited = limit_options(options);
  if (limited.status != Status::ok) return failed_result(limited.status, scale_overflow_message(limited));
  auto failure = [&](Status status, std::string message) {
    Result r = failed_result(status, std::move(message));
    r.samples = limited.samples;
    return r;
  };
  if (series.empty()) return failure(Status::no_data, "No data was read!");
  if (series.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return failure(Status::invalid_option, "the series has more than 2147483647 values");

  const int N = static_cast<int>(series.size());
  const ScaleOptions scale = scale_options_of(limited);
  const int n = scale.scale_samples;
  Result r;
  r.samples = limited.samples;
  try {
    BlockScope scope;
    // x[1..N] is the caller's storage: x[i] = series[i - 1].
    const Vector x(series.data(), 1);
    const double mean = series_mean(x, N);
    // Room for 2(N - n) + 2 increments; N <= n - 2 makes the count negative
    // and the request is refused, as the command line reports it.
    const long capacity = increment_capacity(N, n);
    const Vector d = vector(1, capacity);
    const Estimate e = estimate_at_scale(x, N, mean, scale, limited.options.median, d, &progress);
    release_vector(d, 1, capacity);
    r.increments = e.increments;
    r.zeros = e.zeros;
    r.mu3 = e.mu3;
    r.lambda = e.lambda;
    r.lambda2 = e.lambda2;
    r.segments = r.increments > 0 ? 1 : 0;
  } catch (const FatalError& e) {
    return failure(series_long_enough(N, scale) ? Status::numerical_failure : Status::too_short, e.message());
  } catch (const std::bad_alloc&) {
    return failure(Status::numerical_failure, out_of_memory_message);
  }
  return r;
}

Result analyse(std::span<const double> series, const Options& options) {
  std::vector<double> copy;
  try {
    copy.assign(series.begin(), series.end());
  } catch (const std::bad_alloc&) {
    return failed_result(Status::numerical_failure, out_of_memory_message);
  }
  return analyse_consuming(copy, options);
}

}  // namespace nongauss
