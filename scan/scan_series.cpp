#include "scan/scan_series.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "engine/analysis.h"
#include "engine/estimate.h"

namespace nongauss {

namespace {

struct ScaleTask {
  std::size_t row;
  ScaleOptions options;
};

// What the workers share: the series, the tasks in ascending n, and how
// many tasks have been taken.
struct ScanWork {
  Vector x;
  int N;
  bool median;
  std::vector<ScaleTask> tasks;
  long buffer_slots = 0;  // 2(N - n) + 2 for the smallest n
  std::atomic<std::size_t> taken{0};
};

void finish_row(ScanRow& row, Vector d, int K, bool median) {
  centre_increments(d, K, median);
  int zeros = 0;
  for (int i = 1; i <= K; ++i)
    if (d[i] == 0.0) ++zeros;
  const Estimate e = log_moment_estimate(d, K);
  row.count = K;
  row.zeros = zeros;
  row.mu3 = e.mu3;
  row.lambda = e.lambda;
  row.status = RowStatus::ok;
}

// Takes tasks from the largest n down until none is left. Plain increments
// cost n additions each, so the long ones go first and the short ones fill
// the gaps at the end, instead of one worker finishing the largest scale
// alone while the others wait.
void run_worker(ScanWork& work, std::vector<ScanRow>& rows, ProgressBar& bar, std::vector<double>& buffer) {
  const Vector d(buffer.data(), 0);
  for (;;) {
    const std::size_t k = work.taken.fetch_add(1);
    if (k >= work.tasks.size()) break;
    const ScaleTask& task = work.tasks[work.tasks.size() - 1 - k];
    const int K = build_increments(work.x, work.N, task.options, d, nullptr);
    finish_row(rows[task.row], d, K, work.median);
    bar.advance();
  }
}

}  // namespace

std::vector<std::string> scan_series(Vector x, int N, const ScanOptions& options, std::vector<ScanRow>& rows,
                                     ProgressBar& bar) {
  std::vector<std::string> messages;
  ScanWork work;
  work.x = x;
  work.N = N;
  work.median = options.median;
  for (std::size_t k = 0; k < options.scales.size(); ++k) {
    ScanRow& row = rows[k];
    const std::int64_t n = static_cast<std::int64_t>(options.scales[k]) * options.sampling_freq;
    const std::string where = row.file + ": W = " + std::to_string(row.scale) + ": ";
    if (n > std::numeric_limits<std::int32_t>::max()) {
      row.status = RowStatus::scale_overflow;
      messages.push_back(where + "W*f = " + std::to_string(n) + " exceeds 2147483647");
      bar.advance();
      continue;
    }
    ScaleTask task;
    task.row = k;
    task.options.scale_samples = static_cast<std::int32_t>(n);
    task.options.trend_order = static_cast<std::int32_t>(std::min<std::int64_t>(options.trend_order, n - 1));
    task.options.fit_method = options.fit_method;
    task.options.backward = options.backward;
    if (!series_long_enough(N, task.options)) {
      const bool plain = task.options.trend_order < 1;
      row.status = RowStatus::too_short;
      messages.push_back(where + "the series has " + std::to_string(N) + " samples, fewer than the " +
                         std::to_string(plain ? n : 2 * n) + " that n = " + std::to_string(n) +
                         (plain ? " needs" : " needs with detrending"));
      bar.advance();
      continue;
    }
    work.buffer_slots = std::max(work.buffer_slots, increment_capacity(N, static_cast<int>(n)));
    work.tasks.push_back(task);
  }
  if (work.tasks.empty()) return messages;

  const std::size_t threads = std::min<std::size_t>(options.jobs, work.tasks.size());
  // One increment buffer per worker, slot 0 unused, as large as the
  // smallest scale needs; allocated here so that a refusal surfaces on this
  // thread.
  std::vector<std::vector<double>> buffers(threads,
                                           std::vector<double>(static_cast<std::size_t>(work.buffer_slots) + 1));
  if (threads == 1) {
    run_worker(work, rows, bar, buffers[0]);
  } else {
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
      pool.emplace_back(run_worker, std::ref(work), std::ref(rows), std::ref(bar), std::ref(buffers[t]));
    for (std::thread& th : pool) th.join();
  }
  return messages;
}

}  // namespace nongauss
