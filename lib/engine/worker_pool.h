// The engine's one way of spreading work over threads: the scales of
// analyse_scales and the surrogates and resamples of the null levels.
//
// Tasks are numbered 0..count-1 and taken one at a time from an atomic
// counter; each task writes only its own result slots, so the bytes of the
// results do not depend on how many threads ran or which took what.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>

namespace nongauss {

// Threads for `tasks` tasks when `jobs` are asked: at least 1, at most
// ScanSettings::max_jobs, at most `tasks`, and few enough that a buffer of
// per_worker_doubles doubles for each fits, all together, in half the
// physical memory (1 GiB when the system does not say).
unsigned worker_count(unsigned jobs, std::size_t tasks, long per_worker_doubles);

// Runs `worker` on `threads` threads at once, the calling thread one of
// them, and returns when every call has returned. A thread the system
// cannot start leaves its share to the others. `worker` must not throw.
void run_on_threads(unsigned threads, const std::function<void()>& worker);

// Tasks 0..count-1 on `threads` threads: each thread makes one State (its
// buffers, kept from task to task) and calls run(state, task) for every task
// it takes. run must not throw: a task's failure goes into its result.
template <class State, class Run>
void run_tasks(unsigned threads, std::size_t count, Run&& run) {
  std::atomic<std::size_t> next{0};
  run_on_threads(threads, [&] {
    State state;
    for (std::size_t task = next.fetch_add(1); task < count; task = next.fetch_add(1)) run(state, task);
  });
}

}  // namespace nongauss
