#include "engine/null_levels.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "engine/block_bootstrap.h"
#include "engine/increments.h"
#include "engine/null_level_checks.h"
#include "engine/null_statistics.h"
#include "engine/scale_pipeline.h"
#include "engine/status.h"
#include "engine/surrogates.h"
#include "engine/worker_pool.h"

namespace nongauss {

namespace {

struct ScaleJob {
  std::size_t row;
  Options options;  // with the row's scale
  long needed;      // samples the scale needs: n, or 2n with detrending
};

// What one worker keeps from task to task.
struct NullLevelWorker {
  ScaleWorkspace scale;
  SurrogateWorkspace surrogate_work;
  std::vector<double> surrogate;
};

void fail_rows(std::vector<Result>& rows, Status status, const std::string& message) {
  for (Result& r : rows) {
    if (r.status != Status::ok) continue;
    const std::int64_t samples = r.samples;
    r = failed_result(status, message);
    r.samples = samples;
  }
}

}  // namespace

void add_null_levels(std::span<const double> series, std::span<const double> centred, const ScanSettings& settings,
                     std::vector<Result>& rows) {
  const int S = settings.surrogates, B = settings.bootstrap;
  if (S == 0 && B == 0) return;
  const NullLevelCheck check = check_null_level_settings(series, settings);
  if (check.status != Status::ok) {
    fail_rows(rows, check.status, check.message);
    return;
  }

  const int N = static_cast<int>(series.size());
  std::vector<ScaleJob> jobs;
  long longest_need = 1;
  for (std::size_t k = 0; k < rows.size() && k < settings.scales.size(); ++k) {
    if (rows[k].status != Status::ok) continue;
    Options o = settings.options;
    o.scale = settings.scales[k];
    const LimitedOptions limited = limit_options(o);
    if (limited.status != Status::ok) continue;
    const std::int64_t n = limited.samples;
    const ScaleJob job{k, o, static_cast<long>(limited.options.trend_order >= 1 ? 2 * n : n)};
    longest_need = std::max(longest_need, job.needed);
    jobs.push_back(job);
  }
  if (jobs.empty()) return;
  const std::size_t J = jobs.size();

  try {
    // Phase surrogates copy the segment whose ends match; IAAFT surrogates
    // must hold the series' own values, so they copy the whole series.
    const bool iaaft = settings.surrogate_kind == SurrogateKind::iaaft;
    SurrogateSegment segment{0, series.size()};
    if (S > 0 && !iaaft)
      segment = matched_segment(series, static_cast<std::size_t>(longest_need), kSurrogateMaxTrim);
    const std::span<const double> copied = series.subspan(segment.start, segment.length);
    std::unique_ptr<SurrogateMaker> maker;
    if (S > 0) {
      maker = std::make_unique<SurrogateMaker>(copied, settings.surrogate_kind);
      if (!maker->ok()) {
        fail_rows(rows, Status::numerical_failure, "the Fourier transform plans could not be made");
        return;
      }
    }
    const ScaleSeries observed{Vector(const_cast<double*>(centred.data()), 1), N, nullptr, SeriesUse::share};

    // Tasks 0 .. S-1 make and analyse one surrogate each; then one
    // bootstrap task per scale. Each writes only its own slots.
    const std::size_t surrogate_tasks = static_cast<std::size_t>(S);
    const std::size_t tasks = surrogate_tasks + (B > 0 ? J : 0);
    std::vector<double> null_lambda(static_cast<std::size_t>(S) * J), null_lambda2(static_cast<std::size_t>(S) * J);
    std::vector<Interval> intervals(J, Interval{not_computed, not_computed});
    std::vector<std::string> errors(tasks);

    auto run = [&](NullLevelWorker& w, std::size_t t) {
      // Every buffer grows inside this try, so that memory refused in a
      // worker becomes that task's failure.
      try {
        if (t < surrogate_tasks) {
          w.surrogate.resize(maker->length());
          maker->make(settings.seed, t, w.surrogate_work, w.surrogate);
          const ScaleSeries surrogate{Vector(w.surrogate.data(), 1), static_cast<int>(w.surrogate.size()), nullptr,
                                      SeriesUse::share};
          remove_mean(surrogate.x, surrogate.N);
          for (std::size_t j = 0; j < J; ++j) {
            const Result r = analyse_at_scale(surrogate, ScaleRequest{jobs[j].options, LengthRule::listing, false},
                                              w.scale, nullptr);
            if (r.status != Status::ok) {
              errors[t] = r.message;
              break;
            }
            null_lambda[t * J + j] = r.lambda;
            null_lambda2[t * J + j] = r.lambda2;
          }
        } else {
          const std::size_t j = t - surrogate_tasks;
          const ScaleJob& job = jobs[j];
          const Result r =
              analyse_at_scale(observed, ScaleRequest{job.options, LengthRule::listing, true}, w.scale, nullptr);
          if (r.status != Status::ok) {
            errors[t] = r.message;
          } else {
            const std::span<const double> logs = w.scale.logs();
            const long K = static_cast<long>(logs.size());
            const long block = bootstrap_block_length(K, r.samples);
            const std::vector<double> resampled = block_bootstrap_lambda2(logs, block, B, settings.seed, job.row);
            intervals[j] =
                lambda_of_lambda2(basic_interval(rows[job.row].lambda2, bootstrap_quantiles(resampled, settings.level)));
          }
        }
      } catch (const std::bad_alloc&) {
        errors[t] = out_of_memory_message;
      } catch (const std::exception& failure) {
        errors[t] = failure.what();
      }
      if (settings.step_done) settings.step_done();
    };
    // A worker holds up to about seven series' worth of doubles: the
    // surrogate, the increment buffer (two), the sorted increments, and the
    // bootstrap's two prefix sums, with room to spare.
    const long per_worker = 7 * static_cast<long>(series.size()) + 16;
    run_tasks<NullLevelWorker>(worker_count(settings.jobs, tasks, per_worker), tasks, run);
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
        row.p_value = p_value(lambda2s, row.lambda2);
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
