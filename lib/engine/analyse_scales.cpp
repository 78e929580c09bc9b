// Many scales of one series on worker threads.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/analysis.h"
#include "engine/estimate.h"
#include "engine/null_levels.h"
#include "engine/option_limits.h"
#include "engine/segments.h"
#include "engine/status.h"
#include "engine/worker_count.h"
#include "nongauss/nongauss.h"
#include "numeric/block_scope.h"
#include "numeric/fatal_error.h"

namespace nongauss {

namespace {

struct ScaleTask {
  std::size_t row;
  ScaleOptions options;
  long capacity;  // increment slots this scale needs: 2(N - n) + 2, or the pooled count when split
};

// What the workers share: the mean-removed series (read only), the tasks
// in ascending n, and how many tasks have been taken.
struct ScanWork {
  Vector x;
  int N = 0;
  bool median = false;
  std::vector<ScaleTask> tasks;
  std::atomic<std::size_t> taken{0};
  const std::function<void()>* step_done = nullptr;
  const GapLayout* split = nullptr;  // the gaps the series is cut at, or null
};

void run_task(const ScanWork& work, const ScaleTask& task, std::vector<double>& buffer, Result& row) {
  try {
    if (buffer.size() < static_cast<std::size_t>(task.capacity) + 1)
      buffer.assign(static_cast<std::size_t>(task.capacity) + 1, 0.0);
    // A fit that fails part-way leaves its blocks to the scope.
    BlockScope scope;
    const Vector d(buffer.data(), 0);
    long K;
    long segments;
    if (work.split != nullptr) {
      const PooledIncrements pooled = pooled_segment_increments(work.x, *work.split, task.options, d, nullptr);
      K = pooled.count;
      segments = pooled.segments;
    } else {
      K = build_increments(work.x, work.N, task.options, d, nullptr);
      segments = K > 0 ? 1 : 0;
    }
    const Estimate e = centred_log_moment_estimate(d, K, work.median);
    row.increments = e.increments;
    row.zeros = e.zeros;
    row.mu3 = e.mu3;
    row.lambda = e.lambda;
    row.lambda2 = e.lambda2;
    row.segments = segments;
  } catch (const FatalError& e) {
    const std::int64_t samples = row.samples;
    const long missing = row.missing;
    row = failed_result(Status::numerical_failure, e.message());
    row.samples = samples;
    row.missing = missing;
  } catch (const std::bad_alloc&) {
    const std::int64_t samples = row.samples;
    const long missing = row.missing;
    row = failed_result(Status::numerical_failure, out_of_memory_message);
    row.samples = samples;
    row.missing = missing;
    // The next task must not find a half-grown buffer it trusts.
    std::vector<double>().swap(buffer);
  }
}

// Takes tasks from the largest n down until none is left. Plain increments
// cost n additions each, so the long ones go first and the short ones fill
// the gaps at the end, instead of one worker finishing the largest scale
// alone while the others wait. The buffer grows to what the worker's
// largest task so far needs.
void run_worker(ScanWork& work, std::vector<Result>& rows) {
  std::vector<double> buffer;
  for (;;) {
    const std::size_t k = work.taken.fetch_add(1);
    if (k >= work.tasks.size()) break;
    const ScaleTask& task = work.tasks[work.tasks.size() - 1 - k];
    run_task(work, task, buffer, rows[task.row]);
    if (*work.step_done) (*work.step_done)();
  }
}

// Bytes the workers' increment buffers may take together: half the
// physical memory, or 1 GiB when the system does not say.
std::uint64_t buffer_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

}  // namespace

unsigned scan_worker_count(unsigned jobs, std::size_t tasks, long largest_capacity) {
  std::uint64_t workers = std::max(1u, jobs);
  workers = std::min<std::uint64_t>(workers, tasks);
  const std::uint64_t per_worker = (static_cast<std::uint64_t>(std::max(largest_capacity, 0L)) + 1) * sizeof(double);
  if (per_worker > 0) workers = std::min<std::uint64_t>(workers, std::max<std::uint64_t>(1, buffer_budget() / per_worker));
  return static_cast<unsigned>(std::max<std::uint64_t>(workers, 1));
}

std::vector<Result> analyse_scales(std::span<const double> series, const ScanSettings& settings) {
  std::vector<Result> rows(settings.scales.size());
  const std::function<void()> no_steps;
  const std::function<void()>& step_done = settings.step_done ? settings.step_done : no_steps;
  auto fail_all = [&](Status status, const char* message) {
    for (Result& r : rows) r = failed_result(status, message);
  };
  if (series.empty()) {
    fail_all(Status::no_data, "No data was read!");
    return rows;
  }
  if (series.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    fail_all(Status::invalid_option, "the series has more than 2147483647 values");
    return rows;
  }
  const int N = static_cast<int>(series.size());

  // Gaps are looked for only when a policy asks; without any, the series
  // goes on as the tool's runs, bit for bit.
  GapLayout layout;
  if (settings.options.gaps != GapPolicy::as_values) {
    try {
      layout = find_gaps(Vector(const_cast<double*>(series.data()), 1), N);
    } catch (const std::bad_alloc&) {
      fail_all(Status::numerical_failure, out_of_memory_message);
      return rows;
    }
    if (layout.missing > 0 && settings.options.gaps == GapPolicy::fail) {
      const std::string message = gaps_message(layout);
      for (std::size_t k = 0; k < rows.size(); ++k) {
        Options o = settings.options;
        o.scale = settings.scales[k];
        rows[k] = failed_result(Status::gaps, message);
        rows[k].samples = limit_options(o).samples;
        rows[k].missing = layout.missing;
        if (step_done) step_done();
      }
      return rows;
    }
  }
  const bool split = layout.missing > 0;

  ScanWork work;
  work.split = split ? &layout : nullptr;
  work.N = N;
  work.median = settings.options.median;
  work.step_done = &step_done;
  for (std::size_t k = 0; k < settings.scales.size(); ++k) {
    Options o = settings.options;
    o.scale = settings.scales[k];
    const LimitedOptions limited = limit_options(o);
    Result& row = rows[k];
    if (limited.status != Status::ok) {
      row = failed_result(limited.status, scale_overflow_message(limited));
      row.missing = layout.missing;
      if (step_done) step_done();
      continue;
    }
    row.samples = limited.samples;
    ScaleTask task{k, scale_options_of(limited), 0};
    row.missing = layout.missing;
    if (split) {
      task.capacity = pooled_increment_count(layout, task.options);
      if (task.capacity == 0) {
        row = failed_result(Status::too_short, short_segments_message(layout, limited.samples,
                                                                      task.options.trend_order >= 1));
        row.samples = limited.samples;
        row.missing = layout.missing;
        if (step_done) step_done();
        continue;
      }
      work.tasks.push_back(task);
      continue;
    }
    if (!series_long_enough(N, task.options)) {
      const bool plain = task.options.trend_order < 1;
      const std::int64_t n = limited.samples;
      row = failed_result(Status::too_short, "the series has " + std::to_string(N) + " samples, fewer than the " +
                                                 std::to_string(plain ? n : 2 * n) + " that n = " +
                                                 std::to_string(n) + (plain ? " needs" : " needs with detrending"));
      row.samples = n;
      if (step_done) step_done();
      continue;
    }
    task.capacity = increment_capacity(N, task.options.scale_samples);
    work.tasks.push_back(task);
  }
  if (work.tasks.empty()) return rows;
  std::stable_sort(work.tasks.begin(), work.tasks.end(), [](const ScaleTask& a, const ScaleTask& b) {
    return a.options.scale_samples < b.options.scale_samples;
  });

  // The mean-removed copy the workers share.
  std::vector<double> values;
  try {
    values.assign(series.begin(), series.end());
  } catch (const std::bad_alloc&) {
    for (const ScaleTask& t : work.tasks) {
      const std::int64_t n = rows[t.row].samples;
      rows[t.row] = failed_result(Status::numerical_failure, out_of_memory_message);
      rows[t.row].samples = n;
    }
    return rows;
  }
  work.x = Vector(values.data(), 1);
  if (split)
    remove_mean_of_present(work.x, layout);
  else
    remove_mean(work.x, N);

  long largest = 0;
  for (const ScaleTask& t : work.tasks) largest = std::max(largest, t.capacity);
  const unsigned workers = scan_worker_count(settings.jobs, work.tasks.size(), largest);
  // The calling thread is one of the workers; a thread that cannot start
  // leaves its share to the others.
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < workers; ++t) {
    try {
      pool.emplace_back(run_worker, std::ref(work), std::ref(rows));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  run_worker(work, rows);
  for (std::thread& th : pool) th.join();
  if (settings.surrogates != 0 || settings.bootstrap != 0) add_null_levels(series, settings, rows);
  return rows;
}

}  // namespace nongauss
