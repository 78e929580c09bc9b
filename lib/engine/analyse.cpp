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
#include "engine/segments.h"
#include "engine/status.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"
#include "numeric/block_scope.h"
#include "numeric/fatal_error.h"

namespace nongauss {

namespace {

// The analysis of a series with gaps under the split policy: the mean of
// the values present removed, each segment's increments pooled.
Result split_at_gaps(Vector x, const GapLayout& layout, const LimitedOptions& limited, const ProgressLines& progress) {
  const ScaleOptions scale = scale_options_of(limited);
  const long capacity = pooled_increment_count(layout, scale);
  if (capacity == 0) {
    Result r = failed_result(Status::too_short,
                             short_segments_message(layout, limited.samples, scale.trend_order >= 1));
    r.samples = limited.samples;
    r.missing = layout.missing;
    return r;
  }
  remove_mean_of_present(x, layout);
  const Vector d = vector(1, capacity);
  const PooledIncrements pooled = pooled_segment_increments(x, layout, scale, d, &progress);
  const Estimate e = centred_log_moment_estimate(d, pooled.count, limited.options.median);
  release_vector(d, 1, capacity);
  Result r;
  r.samples = limited.samples;
  r.increments = e.increments;
  r.zeros = e.zeros;
  r.mu3 = e.mu3;
  r.lambda = e.lambda;
  r.lambda2 = e.lambda2;
  r.missing = layout.missing;
  r.segments = pooled.segments;
  return r;
}

}  // namespace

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
    if (options.gaps != GapPolicy::as_values) {
      // A series without gaps goes on as the tool's run, bit for bit.
      const GapLayout layout = find_gaps(x, N);
      if (layout.missing > 0 && options.gaps == GapPolicy::fail) {
        Result failed = failed_result(Status::gaps, gaps_message(layout));
        failed.samples = limited.samples;
        failed.missing = layout.missing;
        return failed;
      }
      if (layout.missing > 0) return split_at_gaps(x, layout, limited, progress);
    }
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
