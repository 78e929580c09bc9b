#include "engine/null_levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "engine/analysis.h"
#include "engine/block_bootstrap.h"
#include "engine/estimate.h"
#include "engine/option_limits.h"
#include "engine/status.h"
#include "engine/surrogates.h"
#include "engine/worker_count.h"
#include "numeric/block_scope.h"

namespace nongauss {

namespace {

struct ScaleJob {
  std::size_t row;
  ScaleOptions options;
  long needed;  // samples the scale needs: n, or 2n with detrending
};

// Storage for x[1..N] and d[1..capacity], slot 0 unused.
struct Buffers {
  std::vector<double> x, d;
  Vector xv() { return Vector(x.data(), 0); }
  Vector dv() { return Vector(d.data(), 0); }
};

// The analysis of values[0..N-1] at one scale as the observed row has it:
// mean removed, increments, centred, log-moment estimate. The increments'
// log-amplitudes are left in b.d[1..K], sorted when centring on the median.
Estimate estimate_of(std::span<const double> values, const ScaleOptions& options, bool median, Buffers& b, int& K) {
  const int N = static_cast<int>(values.size());
  b.x.resize(values.size() + 1);
  b.d.resize(static_cast<std::size_t>(increment_capacity(N, options.scale_samples)) + 1);
  std::copy(values.begin(), values.end(), b.x.begin() + 1);
  remove_mean(b.xv(), N);
  K = build_increments(b.xv(), N, options, b.dv(), nullptr);
  return centred_log_moment_estimate(b.dv(), K, median);
}

// The log-amplitudes of the centred increments of values in time order, as
// the estimate takes them.
std::vector<double> logs_in_time_order(std::span<const double> values, const ScaleOptions& options, bool median,
                                       Buffers& b) {
  const int N = static_cast<int>(values.size());
  b.x.resize(values.size() + 1);
  b.d.resize(static_cast<std::size_t>(increment_capacity(N, options.scale_samples)) + 1);
  std::copy(values.begin(), values.end(), b.x.begin() + 1);
  remove_mean(b.xv(), N);
  const long K = build_increments(b.xv(), N, options, b.dv(), nullptr);
  std::vector<double> increments(b.d.begin() + 1, b.d.begin() + 1 + K);
  std::vector<double> centred(increments.size() + 1);
  std::copy(increments.begin(), increments.end(), centred.begin() + 1);
  const double centre = centre_increments(Vector(centred.data(), 0), K, median);
  for (double& v : increments) v = std::log(std::fabs(v - centre));
  return increments;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size();
  if (m == 0) return not_computed;
  return m % 2 == 1 ? v[m / 2] : (v[m / 2 - 1] + v[m / 2]) * 0.5;
}

// The k-th smallest with k = ceil(level (S + 1)), within 1..S; the
// tolerance absorbs the rounding of level (S + 1).
double upper_quantile(std::vector<double> v, double level) {
  if (v.empty()) return not_computed;
  std::sort(v.begin(), v.end());
  const long S = static_cast<long>(v.size());
  const long k = std::clamp(static_cast<long>(std::ceil(level * static_cast<double>(S + 1) - 1e-9)), 1L, S);
  return v[k - 1];
}

// lambda2 values this close are taken as equal: well above the rounding
// of a variance of logarithms summed in another order, well below any
// difference a test could rest on.
constexpr double kTieTolerance = 1e-9;

void fail_rows(std::vector<Result>& rows, Status status, const std::string& message) {
  for (Result& r : rows) {
    if (r.status != Status::ok) continue;
    const std::int64_t samples = r.samples;
    r = failed_result(status, message);
    r.samples = samples;
  }
}

}  // namespace

void add_null_levels(std::span<const double> series, const ScanSettings& settings, std::vector<Result>& rows) {
  const int S = settings.surrogates, B = settings.bootstrap;
  if (S == 0 && B == 0) return;
  if (S < 0 || B < 0 || !(settings.level > 0.0 && settings.level < 1.0)) {
    char text[160];
    if (S < 0)
      std::snprintf(text, sizeof text, "the number of surrogates must be 0 or more, not %d", S);
    else if (B < 0)
      std::snprintf(text, sizeof text, "the number of bootstrap resamples must be 0 or more, not %d", B);
    else
      std::snprintf(text, sizeof text, "the level must lie between 0 and 1, not %g", settings.level);
    fail_rows(rows, Status::invalid_option, text);
    return;
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!std::isfinite(series[i])) {
      fail_rows(rows, Status::non_finite,
                "value " + std::to_string(i + 1) +
                    " of the series is not finite; surrogates and the bootstrap need finite values");
      return;
    }
  }

  const bool median = settings.options.median;
  std::vector<ScaleJob> jobs;
  long longest_need = 1;
  for (std::size_t k = 0; k < rows.size() && k < settings.scales.size(); ++k) {
    if (rows[k].status != Status::ok) continue;
    Options o = settings.options;
    o.scale = settings.scales[k];
    const LimitedOptions limited = limit_options(o);
    if (limited.status != Status::ok) continue;
    const std::int64_t n64 = limited.samples;
    ScaleJob job;
    job.row = k;
    job.options = scale_options_of(limited);
    if (!series_long_enough(static_cast<int>(series.size()), job.options)) continue;
    job.needed = job.options.trend_order >= 1 ? 2 * n64 : n64;
    longest_need = std::max(longest_need, job.needed);
    jobs.push_back(job);
  }
  if (jobs.empty()) return;
  const std::size_t J = jobs.size();

  try {
    // Phase surrogates copy the segment whose ends match; IAAFT surrogates
    // must hold the series' own values, so they copy the whole series.
    const bool iaaft = settings.surrogate_kind == ScanSettings::SurrogateKind::iaaft;
    SurrogateSegment segment{0, series.size()};
    if (S > 0 && !iaaft)
      segment = matched_segment(series, static_cast<std::size_t>(longest_need), kSurrogateMaxTrim);
    const std::span<const double> copied = series.subspan(segment.start, segment.length);
    std::unique_ptr<SurrogateMaker> maker;
    if (S > 0) {
      maker = std::make_unique<SurrogateMaker>(copied, iaaft ? SurrogateMethod::iaaft : SurrogateMethod::phase);
      if (!maker->ok()) {
        fail_rows(rows, Status::numerical_failure, "the Fourier transform plans could not be made");
        return;
      }
    }

    // Tasks 0 .. S-1 make and analyse one surrogate each; then one
    // bootstrap task per scale. Each writes only its own slots.
    const std::size_t surrogate_tasks = static_cast<std::size_t>(S);
    const std::size_t boot_tasks = B > 0 ? J : 0;
    const std::size_t tasks = surrogate_tasks + boot_tasks;
    std::vector<double> null_lambda(static_cast<std::size_t>(S) * J), null_lambda2(static_cast<std::size_t>(S) * J);
    std::vector<Interval> intervals(J, Interval{not_computed, not_computed});
    std::vector<std::string> errors(tasks);
    std::atomic<std::size_t> taken{0};

    // Every buffer grows inside the try below, so that memory refused in a
    // worker becomes that task's failure.
    auto worker = [&]() {
      Buffers buffers;
      SurrogateWorkspace work;
      std::vector<double> surrogate;
      for (;;) {
        const std::size_t t = taken.fetch_add(1);
        if (t >= tasks) break;
        try {
          // A fit that fails part-way leaves its blocks to the scope.
          BlockScope scope;
          if (t < static_cast<std::size_t>(S)) {
            surrogate.resize(maker->length());
            maker->make(settings.seed, t, work, surrogate);
            for (std::size_t j = 0; j < J; ++j) {
              int K = 0;
              const Estimate e = estimate_of(surrogate, jobs[j].options, median, buffers, K);
              null_lambda[t * J + j] = e.lambda;
              null_lambda2[t * J + j] = e.lambda2;
            }
          } else {
            const std::size_t j = t - surrogate_tasks;
            const ScaleJob& job = jobs[j];
            const std::vector<double> logs = logs_in_time_order(series, job.options, median, buffers);
            const long K = static_cast<long>(logs.size());
            const long block = bootstrap_block_length(K, job.options.scale_samples);
            const std::vector<double> resampled = block_bootstrap_lambda2(logs, block, B, settings.seed, job.row);
            double estimate = rows[job.row].lambda2;
            intervals[j] = lambda_of_lambda2(basic_interval(estimate, bootstrap_quantiles(resampled, settings.level)));
          }
        } catch (const std::bad_alloc&) {
          errors[t] = out_of_memory_message;
        } catch (const std::exception& failure) {
          errors[t] = failure.what();
        }
        if (settings.step_done) settings.step_done();
      }
    };
    // The calling thread is one of the workers; a thread that cannot
    // start leaves its share to the others. A worker holds up to about
    // seven series' worth of doubles: the copy, the increment buffer (two),
    // the surrogate or the increments and their centred copy in time order,
    // and the bootstrap's two prefix sums.
    const long per_worker = 7 * static_cast<long>(series.size()) + 16;
    const std::size_t threads = scan_worker_count(settings.jobs, tasks, per_worker);
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i) {
      try {
        pool.emplace_back(worker);
      } catch (const std::exception&) {
        break;
      }
    }
    worker();
    for (std::thread& th : pool) th.join();
    for (const std::string& e : errors) {
      if (e.empty()) continue;
      fail_rows(rows, Status::numerical_failure, "surrogates or bootstrap: " + e);
      return;
    }

    for (std::size_t j = 0; j < J; ++j) {
      Result& row = rows[jobs[j].row];
      if (S > 0) {
        std::vector<double> lambdas(S), lambda2s(S);
        for (int s = 0; s < S; ++s) {
          lambdas[s] = null_lambda[s * J + j];
          lambda2s[s] = null_lambda2[s * J + j];
        }
        row.null_median = median_of(lambdas);
        row.null_hi = upper_quantile(lambdas, settings.level);
        // A surrogate within rounding of the observed lambda2 counts as at
        // least as large (IAAFT at W = 1 without detrending keeps the
        // values and so lambda2, and must then give p = 1, not a coin
        // toss), and so does one whose lambda2 is not a number, which
        // keeps the test on the safe side.
        const double observed = row.lambda2;
        if (std::isnan(observed)) {
          row.p_value = not_computed;
        } else {
          long at_least = 0;
          for (double v : lambda2s)
            if (!(v < observed - kTieTolerance)) ++at_least;
          row.p_value = static_cast<double>(1 + at_least) / static_cast<double>(S + 1);
        }
      }
      if (B > 0) {
        row.lambda_lo = intervals[j].lo;
        row.lambda_hi = intervals[j].hi;
      }
    }
  } catch (const std::bad_alloc&) {
    fail_rows(rows, Status::numerical_failure, out_of_memory_message);
  } catch (const std::exception& failure) {
    fail_rows(rows, Status::numerical_failure, std::string("surrogates or bootstrap: ") + failure.what());
  }
}

}  // namespace nongauss
