// The analysis of one series at one scale, as reusable steps: the run of
// the nongauss tool and the multi-scale scan both go through these, so the
// same options give the same bits.
#pragma once
#include <cstdint>
#include <cstdio>

#include "engine/progress.h"

#include "engine/estimate.h"
#include "numeric/arrays.h"

namespace nongauss {

struct ScaleOptions {
  std::int32_t scale_samples = 1;  // n
  std::int32_t trend_order = 0;    // already limited to at most n - 1
  FitMethod fit = FitMethod::normal_equations;
  bool backward = false;
};

// The mean of x[1..N]: the sum from 0 in index order, divided by N.
double series_mean(Vector x, int N);

// x[i] -= series_mean(x, N).
void remove_mean(Vector x, int N);

// Slots the increment buffer needs: 2(N - n) + 2 (negative when N <= n - 2).
inline long increment_capacity(int N, int n) { return 2 * (static_cast<long>(N) - n) + 2; }

// Whether build_increments can run without ending the process on the
// series length: a buffer of positive size, and for detrending N >= 2n.
bool series_long_enough(int N, const ScaleOptions& options);

// Builds the increments of the mean-removed x[1..N] into d[1..K] and returns
// K: plain sums of n samples when trend_order < 1, otherwise the detrended
// increments. Progress lines ("WITHOUT detrending", the detrending lines) go
// to `progress` unless it is null. d must hold increment_capacity(N, n) slots.
long build_increments(Vector x, int N, const ScaleOptions& options, Vector d, Progress progress);

// What the run does once it has the mean of x[1..N]: x[i] -= mean, then
// build_increments, centre_increments and log_moment_estimate, with the same
// progress lines and bit for bit the same estimate, in fewer passes over
// memory. With n = 1 and no detrending, and with detrending when the
// backward pass does not run, the increments are formed in x's storage and
// d is not touched; when it runs (and the centre is the mean) its
// increments go into x's storage and only the forward ones into d.
// Afterwards x and d hold no defined values.
// d must hold increment_capacity(N, n) slots; `median` as centre_increments.
Estimate estimate_at_scale(Vector x, int N, double mean, const ScaleOptions& options, bool median, Vector d,
                           Progress progress);

}  // namespace nongauss
