#include "engine/worker_pool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "nongauss/nongauss.h"

namespace nongauss {

namespace {

// Bytes the workers' buffers may take together: half the physical memory,
// or 1 GiB when the system does not say.
std::uint64_t buffer_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

}  // namespace

unsigned worker_count(unsigned jobs, std::size_t tasks, long per_worker_doubles) {
  std::uint64_t workers = std::clamp(jobs, 1u, ScanSettings::max_jobs);
  workers = std::min<std::uint64_t>(workers, tasks);
  const std::uint64_t per_worker =
      (static_cast<std::uint64_t>(std::max(per_worker_doubles, 0L)) + 1) * sizeof(double);
  workers = std::min<std::uint64_t>(workers, std::max<std::uint64_t>(1, buffer_budget() / per_worker));
  return static_cast<unsigned>(std::max<std::uint64_t>(workers, 1));
}

void run_on_threads(unsigned threads, const std::function<void()>& worker) {
  std::vector<std::thread> pool;
  try {
    pool.reserve(threads > 0 ? threads - 1 : 0);
  } catch (const std::bad_alloc&) {
    // Without room for the handles, the calling thread works alone.
  }
  for (unsigned t = 1; t < threads && pool.size() < pool.capacity(); ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  worker();
  for (std::thread& th : pool) th.join();
}

}  // namespace nongauss
