#include "engine/scale_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "engine/detrended_increments.h"
#include "engine/estimate.h"
#include "engine/increments.h"
#include "engine/status.h"
#include "numeric/fatal_error.h"

namespace nongauss {

namespace {

// Whether a plain or detrended run has an increment: a buffer of positive
// size, and for detrending N >= 2n.
bool series_long_enough(int N, const ScaleOptions& options) {
  const int n = options.scale_samples;
  if (increment_capacity(N, n) <= 0) return false;
  if (options.trend_order + 1 >= 2) return static_cast<long>(N) >= 2L * n;
  return true;
}

// The tool's message for a series that gives no increment.
constexpr const char* kDataLengthMessage = "The data length is not enough!\n";

// The length rule of a series taken whole: an empty message when it runs.
std::string length_failure(int N, const ScaleOptions& options, LengthRule rule) {
  const int n = options.scale_samples;
  const bool plain = options.trend_order < 1;
  if (series_long_enough(N, options)) return {};
  if (rule == LengthRule::tool) return kDataLengthMessage;
  const std::int64_t n64 = n;
  return "the series has " + std::to_string(N) + " samples, fewer than the " + std::to_string(plain ? n64 : 2 * n64) +
         " that n = " + std::to_string(n64) + (plain ? " needs" : " needs with detrending");
}

// Finite values whose sums are not, or a trend fit that blew up: an
// increment or its centre left the double range (the mean of 1e308 and
// 1e308 is infinite; an order-72 fit by normal equations can give inf - inf).
constexpr const char* kNotFiniteMessage =
    "an increment or its centre is not finite: the sums of the values, or the fit of the trend, left the range "
    "of a double\n";

// Why fewer than 3 increments give no estimate, K of them.
std::string too_few_increments_message(long K) {
  if (K == 1) return "K = 1 increment: the one centred increment is 0 and ln|0| is undefined";
  return "K = " + std::to_string(K) +
         " increments: two centred increments are \u00B1d and their log-amplitudes have no variance";
}

// The rules on an estimate that was formed (see run_scale): ok, or the
// status and message of the row.
Result estimate_failure(const Estimate& e, int dropped_terms, int ma) {
  // One increment is 0 once centred; two are +-d, whose ln|d| agree: the
  // variance of the log-amplitudes is 0 whatever the data. With the median
  // and K odd, three leave two in the sums, which need not be opposite.
  if (e.increments < 3) return failed_result(Status::too_short, too_few_increments_message(e.increments));
  char text[200];
  if (e.ties > 0) {
    std::snprintf(text, sizeof text,
                  "%ld of %ld centred increments are 0 (within rounding of their centre): ln|0| is undefined\n",
                  e.ties, e.used);
    return failed_result(Status::zero_increments, text);
  }
  // With no tie, every logarithm in the sums is finite unless an increment
  // or the centre is not; then m2 and m3 are not numbers, and the lambda of
  // 0 they give stands for nothing. The numbers are kept, as the nongauss
  // tool prints them.
  if (!std::isfinite(e.lambda2) || !std::isfinite(e.mu3)) return failed_result(Status::non_finite, kNotFiniteMessage);
  if (dropped_terms > 0) {
    std::snprintf(text, sizeof text,
                  "%d of %d polynomial terms dropped (singular values below 1e-10 of the largest): the trend removed "
                  "is of lower order",
                  dropped_terms, ma);
    return failed_result(Status::rank_deficient, text);
  }
  return Result{};
}

// Unit scale without detrending, mean centring: d[i] = 0.0 + (x[i] - mean),
// formed afresh in each pass instead of stored, since that costs less than
// writing and reading back a buffer. The three passes are the centre's sum,
// the logarithms (stored over x), and the moments.
Estimate unit_scale_mean_centred_estimate(Vector x, int N, double mean) {
  double* v = x.at(1);
  double sum = 0.0;
  for (long i = 0; i < N; ++i) sum += 0.0 + (v[i] - mean);
  const double centre = sum / static_cast<double>(N);
  TieCount ties(centre);
  double s1 = 0.0;
  for (long i = 0; i < N; ++i) {
    const double increment = 0.0 + (v[i] - mean);
    const double a = std::fabs(increment - centre);
    ties.add(increment, a);
    const double l = std::log(a);
    v[i] = l;
    s1 += l;
  }
  return log_moments_of_stored_logs(v, N, s1, ties);
}

// The consuming run of a series taken whole, from the values as read: what
// remove_mean, build_increments and centred_log_moment_estimate give, bit
// for bit, in fewer passes over memory. Without detrending, and with
// detrending when the backward pass does not run, the increments are
// formed in x's storage and d is not touched; when it runs (and the centre
// is the mean) its increments go into x's storage and only the forward
// ones into d. d holds increment_capacity(N, n) slots.
Estimate consuming_estimate(Vector x, int N, const double* series_sum, const ScaleOptions& options, bool median,
                            Vector d, Progress progress, int& dropped_terms) {
  const double mean = series_sum != nullptr ? *series_sum / static_cast<double>(N) : series_mean(x, N);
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
      const long K = detrended_increments_less_mean(x, N, mean, n, o.trend_order + 1, o.fit, o.backward, out,
                                                    progress, nullptr, nullptr, &dropped_terms);
      return centred_log_moment_estimate(out, K, true);
    }
    // The mean of the increments is summed as they are made.
    double sum = 0.0;
    long in_x = 0;
    const long K = detrended_increments_less_mean(x, N, mean, n, o.trend_order + 1, o.fit, o.backward, out,
                                                  progress, &sum, &in_x, &dropped_terms);
    return log_moment_estimate_about(SplitIncrements{out.at(1), K - in_x, x.at(N), in_x},
                                     sum / static_cast<double>(K));
  }
  // Plain sums of n > 1 samples, in x's own storage: d[i] replaces x[i],
  // which no later sum reads, so the run holds one series' worth of
  // doubles at every scale; the mean of the increments is summed as they
  // are made.
  report_progress(progress, "WITHOUT detrending\n");
  if (median) return centred_log_moment_estimate(x, plain_increments_less_mean_in_place(x, N, mean, n, nullptr), true);
  double total = 0.0;
  const long K = plain_increments_less_mean_in_place(x, N, mean, n, &total);
  return log_moment_estimate_about(x, K, total / static_cast<double>(K));
}

}  // namespace

Vector ScaleWorkspace::reserve(long slots) {
  if (buffer_.origin() == nullptr || slots > slots_) {
    const long size = std::max(slots, expected_);
    VectorBlock grown = vector_block(1, size);
    buffer_ = std::move(grown);
    slots_ = size;
  }
  return buffer_;
}

Result scale_limit_failure(const Options& options) {
  const LimitedOptions limited = limit_options(options);
  if (limited.status != Status::ok) return failed_result(limited.status, scale_overflow_message(limited));
  return Result{};
}

ScalePlan plan_scale(const ScaleSeries& series, const ScaleRequest& request) {
  ScalePlan plan;
  Result& r = plan.result;
  const std::int64_t missing = series.gaps != nullptr ? series.gaps->missing : 0;
  const std::int64_t first_missing = series.gaps != nullptr ? series.gaps->first_gap : 0;
  const LimitedOptions limited = limit_options(request.options);
  if (limited.status != Status::ok) {
    r = failed_result(limited.status, scale_overflow_message(limited));
    r.missing = missing;
    r.first_missing = first_missing;
    return plan;
  }
  plan.scale = scale_options_of(limited);
  plan.median = limited.options.median;
  plan.keep_logs = request.keep_logs;
  plan.keep_increments = request.keep_increments;
  r.samples = limited.samples;
  r.missing = missing;
  r.first_missing = first_missing;
  if (series.gaps != nullptr) {
    // Cut at gaps, both rules agree: too short when no segment gives an
    // increment.
    plan.slots = pooled_increment_count(*series.gaps, plan.scale);
    plan.increments = plan.slots;
    if (plan.slots == 0) {
      r.status = Status::too_short;
      r.message = short_segments_message(*series.gaps, limited.samples, plan.scale.trend_order >= 1);
    }
    return plan;
  }
  std::string shortfall = length_failure(series.N, plan.scale, request.length_rule);
  if (!shortfall.empty()) {
    r.status = Status::too_short;
    r.message = std::move(shortfall);
    return plan;
  }
  plan.slots = increment_capacity(series.N, plan.scale.scale_samples);
  plan.increments = segment_increment_count(series.N, plan.scale);
  return plan;
}

Result run_scale(const ScaleSeries& series, const ScalePlan& plan, ScaleWorkspace& work, Progress progress) {
  Result r = plan.result;
  if (r.status != Status::ok) return r;
  work.logs_ = 0;
  work.increments_.clear();
  try {
    const Vector d = work.reserve(plan.slots);
    const bool split = series.gaps != nullptr;
    Estimate e;
    long segments = 0;
    int dropped_terms = 0;
    if (series.use == SeriesUse::consume && !split) {
      e = consuming_estimate(series.x, series.N, series.sum, plan.scale, plan.median, d, progress, dropped_terms);
      segments = e.increments > 0 ? 1 : 0;
    } else {
      if (series.use == SeriesUse::consume) remove_mean_of_present(series.x, *series.gaps);
      long K;
      if (split) {
        const PooledIncrements pooled = pooled_segment_increments(series.x, *series.gaps, plan.scale, d, progress);
        K = pooled.count;
        segments = pooled.segments;
        dropped_terms = pooled.dropped_terms;
      } else {
        K = build_increments(series.x, series.N, plan.scale, d, progress, &dropped_terms);
        segments = K > 0 ? 1 : 0;
      }
      // The estimate below overwrites d with logarithms.
      if (plan.keep_increments) work.increments_.assign(d.at(1), d.at(1) + K);
      if (plan.keep_logs && plan.median) {
        // The estimate over the sorted increments, as the row has it, and
        // the logarithms about the same centre in time order, without the
        // median's own zero (the first -inf: any other makes the row fail).
        work.sorted_.assign(d.at(1), d.at(1) + K);
        const Vector sorted(work.sorted_.data(), 1);
        const double centre = increments_centre(sorted, K, true);
        e = log_moment_estimate_about_median(sorted, K, centre);
        log_moment_estimate_about(d, K, centre);
        work.logs_ = K;
        if (e.used < K) {
          double* logs = d.at(1);
          const long at = std::find(logs, logs + K, -HUGE_VAL) - logs;
          if (at < K) {
            std::copy(logs + at + 1, logs + K, logs + at);
            work.logs_ = K - 1;
          }
        }
      } else {
        // Mean centring leaves the logarithms in time order.
        e = centred_log_moment_estimate(d, K, plan.median);
        if (plan.keep_logs) work.logs_ = K;
      }
    }
    Result failure = estimate_failure(e, dropped_terms, plan.scale.trend_order + 1);
    // rank_deficient and non_finite keep the numbers of the estimate.
    if (failure.status != Status::ok && failure.status != Status::rank_deficient &&
        failure.status != Status::non_finite) {
      work.logs_ = 0;
      failure.samples = r.samples;
      failure.missing = r.missing;
      failure.first_missing = r.first_missing;
      return failure;
    }
    if (failure.status == Status::non_finite) work.logs_ = 0;
    r.status = failure.status;
    r.message = std::move(failure.message);
    r.increments = e.increments;
    r.zeros = e.zeros;
    r.mu3 = e.mu3;
    r.lambda = e.lambda;
    r.lambda2 = e.lambda2;
    r.segments = segments;
  } catch (const FatalError& failure) {
    work.logs_ = 0;
    Result failed = failed_result(Status::numerical_failure, failure.message());
    failed.samples = r.samples;
    failed.missing = r.missing;
    failed.first_missing = r.first_missing;
    return failed;
  } catch (const std::bad_alloc&) {
    work.logs_ = 0;
    Result failed = failed_result(Status::numerical_failure, out_of_memory_message);
    failed.samples = r.samples;
    failed.missing = r.missing;
    failed.first_missing = r.first_missing;
    return failed;
  }
  return r;
}

Result analyse_at_scale(const ScaleSeries& series, const ScaleRequest& request, ScaleWorkspace& work,
                        Progress progress) {
  return run_scale(series, plan_scale(series, request), work, progress);
}

SeriesCheck check_series(std::span<const double> values, GapPolicy policy) {
  SeriesCheck check;
  if (values.empty()) {
    check.status = Status::no_data;
    check.message = "No data was read!";
    return check;
  }
  if (values.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    check.status = Status::invalid_option;
    check.message = "the series has more than 2147483647 values";
    return check;
  }
  const long N = static_cast<long>(values.size());
  double sum = 0.0;
  for (long i = 0; i < N; ++i) sum += values[static_cast<std::size_t>(i)];
  check.sum = sum;
  try {
    if (std::isfinite(sum))
      check.layout.segments.push_back(Segment{1, N});
    else
      check.layout = find_gaps(Vector(const_cast<double*>(values.data()), 1), N);
  } catch (const std::bad_alloc&) {
    check.status = Status::numerical_failure;
    check.message = out_of_memory_message;
    return check;
  }
  if (check.layout.missing > 0 && policy == GapPolicy::fail) {
    check.status = Status::gaps;
    check.message = gaps_message(check.layout);
  }
  return check;
}

}  // namespace nongauss
